# Drivetown: the two commands a player or a developer needs are `make play` and `make test`.
BUILD    ?= build
JOBS     ?= $(shell nproc)
CMAKE_FLAGS ?= -DCMAKE_BUILD_TYPE=RelWithDebInfo

.PHONY: all setup configure build play test bench soak install package clean fuzz-tandro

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

# The room service's decoders under libFuzzer (clang), FUZZ_SECONDS each. New inputs are merged
# into the committed corpus and crashes land in tests/services/tandro/corpus/crashes/; `make test`
# replays both.
FUZZ_SECONDS ?= 60
TANDRO_CORPUS = tests/services/tandro/corpus
fuzz-tandro:
	@mkdir -p $(BUILD)/fuzz
	@for t in server client; do \
	  clang++ -std=c++20 -O1 -g -I. -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
	    fuzz/tandro_$${t}_decode.cpp services/tandro/protocol.cpp -o $(BUILD)/fuzz/tandro_$${t}_decode || exit 1; \
	  rm -rf $(BUILD)/fuzz/$$t && mkdir -p $(BUILD)/fuzz/$$t && \
	  echo "== tandro_$${t}_decode, $(FUZZ_SECONDS) s" && \
	  $(BUILD)/fuzz/tandro_$${t}_decode -max_total_time=$(FUZZ_SECONDS) -max_len=1100 -print_final_stats=1 \
	    -artifact_prefix=$(TANDRO_CORPUS)/crashes/ $(BUILD)/fuzz/$$t $(TANDRO_CORPUS)/$$t || exit 1; \
	  $(BUILD)/fuzz/tandro_$${t}_decode -merge=1 $(TANDRO_CORPUS)/$$t $(BUILD)/fuzz/$$t 2>/dev/null; \
	done
# Installs the game, its content, the desktop entry and the icon under PREFIX (DESTDIR works too).
PREFIX ?= /usr/local
install: build
	@cmake --install $(BUILD) --prefix $(PREFIX)

# A Debian package of the game and the room server, in $(BUILD)/.
package: build
	@cd $(BUILD) && cpack -G DEB

clean:
	@rm -rf $(BUILD)
