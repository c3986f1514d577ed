# The two commands of the README. Everything else is a detail of these.
BUILD_DIR ?= build
# Warnings fail the build, as in CI; WERROR=OFF to look past them while working.
WERROR ?= ON
JOBS ?= $(shell nproc)
ARGS ?=

.PHONY: run test test-shuffled test-sanitize fuzz bench build deps clean tidy web web-deps web-node run-web test-web bench-web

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
	@# As `make run` starts it without a display: the demo takes its pictures, so the offscreen GL
	@# context is opened and every screen of the loop is drawn at least once under the sanitizers.
	@rm -rf $(SANITIZE_DIR)/demo && mkdir -p $(SANITIZE_DIR)/demo
	@cd $(SANITIZE_DIR)/demo && env -u DISPLAY -u WAYLAND_DISPLAY $(SANITIZE_ENV) ASAN_OPTIONS=detect_leaks=1 \
		../kotamoto --data-dir data --report report.json > ../demo.log 2>&1 || (tail -40 ../demo.log; exit 1)
	@grep -Eq '"framesDrawn": [1-9]' $(SANITIZE_DIR)/demo/report.json || \
		(echo "the demo drew no frame: the sanitizers saw none of the drawing"; tail -40 $(SANITIZE_DIR)/demo.log; exit 1)
	@echo "drawn: $$(ls $(SANITIZE_DIR)/demo/kotamoto-shots | wc -l) screenshots in $(SANITIZE_DIR)/demo/kotamoto-shots"

# Each fuzz target for FUZZ_SECONDS under libFuzzer with the sanitizers, from its seed corpus, the
# game's libraries instrumented with it (KM_FUZZ). New inputs go to a scratch corpus beside the
# build; a finding stops the run with its input saved. Each target ends with what it reached: runs,
# edges and features covered, inputs in its corpus.
FUZZ_DIR ?= build-fuzz
FUZZ_SECONDS ?= 60
FUZZ_SUMMARY = awk -v t=$$t '/ cov: /{for(i=1;i<=NF;i++){if($$i=="cov:")c=$$(i+1);if($$i=="ft:")f=$$(i+1);if($$i=="corp:")k=$$(i+1)};r=$$1} \
	END{sub("\#","",r);printf "%s: %s runs in $(FUZZ_SECONDS) s, coverage %s edges, %s features, corpus %s\n",t,r,c,f,k}'
fuzz: deps
	@CC=clang CXX=clang++ cmake -S . -B $(FUZZ_DIR) -G Ninja -DCMAKE_BUILD_TYPE=None -DKM_FUZZ=ON -DKM_WERROR=$(WERROR) \
		-DCMAKE_C_FLAGS="$(SANITIZE_FLAGS)" -DCMAKE_CXX_FLAGS="$(SANITIZE_FLAGS)" \
		-DCMAKE_EXE_LINKER_FLAGS="$(SANITIZE_FLAGS)" > $(FUZZ_DIR).configure.log 2>&1 || (cat $(FUZZ_DIR).configure.log; exit 1)
	@targets=$$(cd tests/fuzz && ls fuzz_*.cpp | sed 's/\.cpp$$//'); \
	cmake --build $(FUZZ_DIR) -j $(JOBS) --target $$targets && \
	for t in $$targets; do \
		echo "fuzzing $$t for $(FUZZ_SECONDS) s"; \
		mkdir -p $(FUZZ_DIR)/corpus/$$t $(FUZZ_DIR)/findings/$$t; \
		log=$(CURDIR)/$(FUZZ_DIR)/findings/$$t.log; \
		if ! (cd $(FUZZ_DIR)/findings/$$t && $(SANITIZE_ENV) ASAN_OPTIONS=detect_leaks=0 ../../$$t -max_total_time=$(FUZZ_SECONDS) \
			-print_final_stats=1 ../../corpus/$$t $(CURDIR)/tests/fuzz/corpus/$$t > $$log 2>&1); then \
			tail -40 $$log; echo "$$t: a finding; its input is in $(FUZZ_DIR)/findings/$$t"; exit 1; \
		fi; \
		$(FUZZ_SUMMARY) $$log; \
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

# The game in a browser: WebAssembly and WebGL 2, built into build-web/ from libraries that
# scripts/install-web-deps builds once (kept in ~/.cache/kotamoto/web-deps).
WEB_DIR ?= build-web
WEB_PORT ?= 8029
WEB_ENV = NODE_PATH=/usr/share/nodejs
web-deps:
	@scripts/install-web-deps
web: web-deps
	@$(WEB_ENV) emcmake cmake -S . -B $(WEB_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release > $(WEB_DIR).configure.log 2>&1 || (cat $(WEB_DIR).configure.log; exit 1)
	@$(WEB_ENV) cmake --build $(WEB_DIR) -j $(JOBS)
run-web: web
	@python3 scripts/serve-web $(WEB_DIR) $(WEB_PORT)
web-node:
	@cd tests/web && ([ -d node_modules/playwright-core ] || npm ci --no-audit --no-fund --silent)
# The page played in headless Chromium (tests/web/play.test.js); it talks to the desktop build's
# kotamoto-server, so both builds come first.
test-web: build web web-node
	@cd tests/web && node --test
# Download size, time to the garage and a race's frame rate, the browser beside the desktop.
bench-web: build web web-node
	@xvfb-run -a -s "-screen 0 1280x720x24" node bench/web/bench-web.js

clean:
	rm -rf $(BUILD_DIR) $(BUILD_DIR).configure.log $(SANITIZE_DIR) $(SANITIZE_DIR).configure.log $(WEB_DIR) $(WEB_DIR).configure.log
