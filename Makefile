# The two commands of the README. Everything else is a detail of these.
BUILD_DIR ?= build
# Warnings fail the build here as in CI; WERROR=OFF to look past them while working.
WERROR ?= ON
JOBS ?= $(shell nproc)
ARGS ?=

.PHONY: run test test-shuffled test-sanitize fuzz bench build deps clean tidy

deps:
	@scripts/install-deps

build: deps
	@cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release -DKM_WERROR=$(WERROR) > $(BUILD_DIR).configure.log 2>&1 || (cat $(BUILD_DIR).configure.log; exit 1)
	@cmake --build $(BUILD_DIR) -j $(JOBS)

run: build
	@$(BUILD_DIR)/kotamoto $(ARGS)

test: build
	@cd $(BUILD_DIR) && XDG_RUNTIME_DIR=$${XDG_RUNTIME_DIR:-/tmp} ctest --output-on-failure -j $(JOBS) --timeout 600

# The whole suite once more in a single process, in shuffled order: a test that leaves state behind
# for the next one fails here even though CTest, one process per test, would hide it.
SEED ?= 1223
test-shuffled: build
	@echo "km_tests in one process, shuffled with seed $(SEED) (repeat with: make test-shuffled SEED=$(SEED))"
	@cd $(BUILD_DIR) && XDG_RUNTIME_DIR=$${XDG_RUNTIME_DIR:-/tmp} SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy \
		./km_tests --gtest_shuffle --gtest_random_seed=$(SEED) --gtest_brief=1

# The suite and a whole headless race built by clang with the address and undefined-behaviour
# sanitizers: memory faults and undefined behaviour fail the run, and the code keeps compiling with
# the compiler of a phone build. Leaks the GL driver keeps to the end are suppressed by name only.
SANITIZE_DIR ?= build-sanitize
# -O1 with line tables only: readable reports at about half the compile time of a debug-info build.
SANITIZE_FLAGS = -O1 -gline-tables-only -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer
SANITIZE_ENV = XDG_RUNTIME_DIR=$${XDG_RUNTIME_DIR:-/tmp} SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy \
	UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 LSAN_OPTIONS=suppressions=$(CURDIR)/tests/sanitizer/lsan.supp
SANITIZE_SKIP = ^(AllTracks/|AdsDemoRun\.|GameLoop\.Taps|DemoRun\.|TrackRun\.|Field\.|WorldRace\.|TrackRace\.|Server/Storage\.Hundred)
test-sanitize: deps
	@CC=clang CXX=clang++ cmake -S . -B $(SANITIZE_DIR) -G Ninja -DCMAKE_BUILD_TYPE=None -DKM_WERROR=$(WERROR) \
		-DCMAKE_C_FLAGS="$(SANITIZE_FLAGS)" -DCMAKE_CXX_FLAGS="$(SANITIZE_FLAGS)" \
		-DCMAKE_EXE_LINKER_FLAGS="$(SANITIZE_FLAGS)" > $(SANITIZE_DIR).configure.log 2>&1 || (cat $(SANITIZE_DIR).configure.log; exit 1)
	@cmake --build $(SANITIZE_DIR) -j $(JOBS) --target kotamoto km_tests kotamoto-server \
		$$(cd tests/fuzz && ls fuzz_*.cpp | sed 's/\.cpp$$//')
	@# The suite checks memory and undefined behaviour. The whole-game runs of the suite (the demo
	@# loop, whole races, the twenty tracks, the load tests) are left to the ordinary build: under the
	@# sanitizers they cost more than the rest together, and the run below covers the same paths.
	@# Leaks are checked on that run, because the leak checker's own tracer can crash on the GL
	@# driver's threads in the suite's short processes.
	@cd $(SANITIZE_DIR) && $(SANITIZE_ENV) ASAN_OPTIONS=detect_leaks=0 ctest --output-on-failure -j $(JOBS) --timeout 900 \
		-E '$(SANITIZE_SKIP)'
	@echo "the headless demo (garage, two whole races, the ad cards, back to the garage), drawn, with the leak check"
	@rm -rf $(SANITIZE_DIR)/demo && mkdir -p $(SANITIZE_DIR)/demo
	@$(SANITIZE_ENV) ASAN_OPTIONS=detect_leaks=1 $(SANITIZE_DIR)/kotamoto --headless --autopilot \
		--data-dir $(SANITIZE_DIR)/demo --report $(SANITIZE_DIR)/demo/report.json \
		> $(SANITIZE_DIR)/demo.log 2>&1 || (tail -40 $(SANITIZE_DIR)/demo.log; exit 1)

# Each fuzz target for FUZZ_SECONDS under libFuzzer with the sanitizers, from its seed corpus.
# New inputs go to a scratch corpus beside the build; a finding stops the run with its input saved.
FUZZ_DIR ?= build-fuzz
FUZZ_SECONDS ?= 60
fuzz: deps
	@CC=clang CXX=clang++ cmake -S . -B $(FUZZ_DIR) -G Ninja -DCMAKE_BUILD_TYPE=None -DKM_FUZZ=ON -DKM_WERROR=$(WERROR) \
		-DCMAKE_C_FLAGS="$(SANITIZE_FLAGS)" -DCMAKE_CXX_FLAGS="$(SANITIZE_FLAGS)" \
		-DCMAKE_EXE_LINKER_FLAGS="$(SANITIZE_FLAGS)" > $(FUZZ_DIR).configure.log 2>&1 || (cat $(FUZZ_DIR).configure.log; exit 1)
	@targets=$$(cd tests/fuzz && ls fuzz_*.cpp | sed 's/\.cpp$$//'); \
	cmake --build $(FUZZ_DIR) -j $(JOBS) --target $$targets && \
	for t in $$targets; do \
		echo "fuzzing $$t for $(FUZZ_SECONDS) s"; \
		mkdir -p $(FUZZ_DIR)/corpus/$$t $(FUZZ_DIR)/findings/$$t; \
		(cd $(FUZZ_DIR)/findings/$$t && $(SANITIZE_ENV) ASAN_OPTIONS=detect_leaks=0 ../../$$t -max_total_time=$(FUZZ_SECONDS) \
			-print_final_stats=1 ../../corpus/$$t $(CURDIR)/tests/fuzz/corpus/$$t 2>&1 | tail -4) || exit 1; \
	done

# The table of performance goals first (a few minutes), then the benchmarks of the hot paths.
bench: build
	@cd $(BUILD_DIR) && XDG_RUNTIME_DIR=$${XDG_RUNTIME_DIR:-/tmp} SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy ./km_handling_bench
	@cd $(BUILD_DIR) && XDG_RUNTIME_DIR=$${XDG_RUNTIME_DIR:-/tmp} SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy ./km_race_bench
	@cd $(BUILD_DIR) && XDG_RUNTIME_DIR=$${XDG_RUNTIME_DIR:-/tmp} SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy ./km_look_bench
	@$(BUILD_DIR)/km_bench $(ARGS)

# The bug-prone and performance checks of .clang-tidy over every file the build compiles (a few
# minutes); each finding is listed once.
tidy: build
	@run-clang-tidy -p $(BUILD_DIR) -j $(JOBS) -quiet > $(BUILD_DIR).tidy.log 2>&1 || \
		(sed 's/\x1b\[[0-9;]*m//g' $(BUILD_DIR).tidy.log | grep -E '(warning|error):' | sort -u; exit 1)
	@echo "clang-tidy: no findings"

clean:
	rm -rf $(BUILD_DIR) $(BUILD_DIR).configure.log $(SANITIZE_DIR) $(SANITIZE_DIR).configure.log
