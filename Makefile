# Drivetown: the two commands a player or a developer needs are `make play` and `make test`.
BUILD    ?= build
JOBS     ?= $(shell nproc)
CMAKE_FLAGS ?= -DCMAKE_BUILD_TYPE=RelWithDebInfo

.PHONY: all setup configure build play test bench soak sanitize fuzz install package clean fuzz-tandro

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

# The whole suite and every scenario built with AddressSanitizer and UndefinedBehaviorSanitizer
# in a build folder of its own: the first report stops the program and fails its test; leaks are
# reported at exit. tests/sanitize/lsan.supp names the only leaks let through: those of the
# display stack (Mesa, libdbus, X) that Xvfb runs leave behind, none of ours.
SAN_BUILD ?= build-sanitize
SAN_ENV = ASAN_OPTIONS=halt_on_error=1:detect_leaks=1:detect_stack_use_after_return=1:strict_string_checks=1 \
  UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
  LSAN_OPTIONS=suppressions=$(CURDIR)/tests/sanitize/lsan.supp:print_suppressions=0
sanitize: setup
	@cmake -S . -B $(SAN_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDT_SANITIZE=ON > /dev/null
	@cmake --build $(SAN_BUILD) -j $(JOBS)
	@cd $(SAN_BUILD) && export $(SAN_ENV) && if [ -z "$$DISPLAY" ] && command -v xvfb-run >/dev/null; then \
	  xvfb-run -a -s "-screen 0 1280x720x24" ctest --output-on-failure -j $(JOBS) --timeout 1800; \
	  else ctest --output-on-failure -j $(JOBS) --timeout 1800; fi

# libFuzzer (clang) on the scenario parser, the scenario runner and the content readers, each for
# FUZZ_SECONDS. New inputs collect in $(FUZZ_BUILD)/corpus; a fault stops the run with its input
# in $(FUZZ_BUILD)/artifacts. Once fixed, copy that input to tests/fuzz/crashes/TARGET/ so that
# `make test` replays it for ever (test_fuzz).
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 60
FUZZ_TARGETS = scenario_parse scenario_run content
fuzz: setup
	@cmake -S . -B $(FUZZ_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDT_FUZZ=ON \
	  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ > /dev/null
	@cmake --build $(FUZZ_BUILD) -j $(JOBS) $(addprefix --target fuzz_,$(FUZZ_TARGETS))
	@for t in $(FUZZ_TARGETS); do \
	  mkdir -p $(FUZZ_BUILD)/corpus/$$t $(FUZZ_BUILD)/artifacts/$$t; \
	  echo "== fuzz_$$t for $(FUZZ_SECONDS) s"; \
	  ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
	  $(FUZZ_BUILD)/fuzz/fuzz_$$t -max_total_time=$(FUZZ_SECONDS) -max_len=4096 -timeout=20 -rss_limit_mb=2048 \
	    -print_final_stats=1 -artifact_prefix=$(FUZZ_BUILD)/artifacts/$$t/ \
	    $(FUZZ_BUILD)/corpus/$$t tests/fuzz/corpus/$$t tests/fuzz/crashes/$$t > $(FUZZ_BUILD)/fuzz_$$t.log 2>&1; \
	  rc=$$?; tail -12 $(FUZZ_BUILD)/fuzz_$$t.log; \
	  [ $$rc -eq 0 ] || { echo "fuzz_$$t: a fault, input in $(FUZZ_BUILD)/artifacts/$$t/"; exit 1; }; \
	done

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
