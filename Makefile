# The two commands of the README. Everything else is a detail of these.
BUILD_DIR ?= build
JOBS ?= $(shell nproc)
ARGS ?=

.PHONY: run test test-shuffled bench build deps clean

deps:
	@scripts/install-deps

build: deps
	@cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release > $(BUILD_DIR).configure.log 2>&1 || (cat $(BUILD_DIR).configure.log; exit 1)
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

bench: build
	@$(BUILD_DIR)/km_bench $(ARGS)
	@cd $(BUILD_DIR) && XDG_RUNTIME_DIR=$${XDG_RUNTIME_DIR:-/tmp} SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy ./km_race_bench

clean:
	rm -rf $(BUILD_DIR) $(BUILD_DIR).configure.log
