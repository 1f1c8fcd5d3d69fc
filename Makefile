# Drivetown: the two commands a player or a developer needs are `make play` and `make test`.
BUILD    ?= build
JOBS     ?= $(shell nproc)
CMAKE_FLAGS ?= -DCMAKE_BUILD_TYPE=RelWithDebInfo

.PHONY: all setup configure build play test bench soak install package clean

all: build

setup:
	@./scripts/setup.sh

configure: setup
	@cmake -S . -B $(BUILD) $(CMAKE_FLAGS) > /dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

# Starts the game at the main menu (in a window when a display is available).
play: build
	@./$(BUILD)/drivetown

# Builds and runs every unit test and scenario. Without a display, the tests that open a window
# get a virtual one (Xvfb with Mesa's software renderer).
CTEST = ctest --output-on-failure -j $(JOBS) --timeout 600
test: build
	@cd $(BUILD) && if [ -z "$$DISPLAY" ] && command -v xvfb-run >/dev/null; then \
	  xvfb-run -a -s "-screen 0 1280x720x24" $(CTEST); else $(CTEST); fi

# Benchmarks: each prints its headline as a last line `ratio NAME: X.XX`.
bench: build
	@for b in $(BUILD)/bench/*; do [ -x "$$b" ] && echo "== $$b" && "$$b"; done

# Long runs that look for what only shows over time (leaks, piling up, drift); minutes of game
# time each. SOAK_MINUTES sets how long.
SOAK_MINUTES ?= 10
soak: configure
	@cmake --build $(BUILD) -j $(JOBS) --target soaks
	@for s in $(BUILD)/soak/*; do [ -x "$$s" ] && echo "== $$s" && "$$s" $(SOAK_MINUTES) || exit 1; done

# Installs the game, its content, the desktop entry and the icon under PREFIX (DESTDIR works too).
PREFIX ?= /usr/local
install: build
	@cmake --install $(BUILD) --prefix $(PREFIX)

# A Debian package of the game and the room server, in $(BUILD)/.
package: build
	@cd $(BUILD) && cpack -G DEB

clean:
	@rm -rf $(BUILD)
