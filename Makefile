# Every target installs what it needs first, so a fresh machine needs only `make run` or `make test`.
JOBS ?= $(shell nproc)
BUILD ?= build
ASAN_BUILD ?= build-asan
CMAKE_FLAGS ?=
# Line tables only: stack traces keep file and line, the build takes a third less time.
OPT_FLAGS ?= -O2 -g1 -DNDEBUG
ASAN_OPT_FLAGS ?= -O0 -g1
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 60
# Every target by default; e.g. `make fuzz FUZZ_TARGETS="png jpeg" FUZZ_SECONDS=10`.
FUZZ_TARGETS ?= records player_record prefs_store settings png jpeg data_url input_script server_api server_options generator_pool

.PHONY: setup configure build run test test-fast test-asan fuzz format format-check layer-check architecture bench clean

setup:
	@scripts/setup

# Every target builds the benchmarks but make test, which leaves them out to save CI time.
BENCH ?= ON

configure: setup
	@cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="$(OPT_FLAGS)" -DSB_BENCH=$(BENCH) $(CMAKE_FLAGS) >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

# The application against the built-in backend, in a window.
run: build
	@scripts/run-app $(BUILD)

# Every test, in the optimised build and again under AddressSanitizer + UBSan.
test: format-check layer-check test-fast test-asan

# Applies .clang-format to the tree; make test fails on any file it would change.
format: setup
	@scripts/format

format-check: setup
	@scripts/format --check

# Every include of app/ against the layer order of app/LAYERS.
layer-check:
	@scripts/check-layers

# Redraws docs/architecture.svg from the build's target graph.
architecture: configure
	@scripts/architecture-diagram $(BUILD)

test-fast:
	@$(MAKE) --no-print-directory build BENCH=OFF
	@cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

test-asan: setup
	@cmake -S . -B $(ASAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="$(ASAN_OPT_FLAGS)" \
	  -DSB_SANITIZE=ON -DSB_BENCH=OFF $(CMAKE_FLAGS) >/dev/null
	@cmake --build $(ASAN_BUILD) -j $(JOBS)
	@cd $(ASAN_BUILD) && ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:halt_on_error=1 \
	  UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 ctest --output-on-failure -j $(JOBS)

# Builds the libFuzzer targets with clang (ASan + UBSan) and runs each for FUZZ_SECONDS; not part
# of make test. See docs/FUZZING.md.
fuzz: setup
	@scripts/setup --fuzz
	@cmake -S . -B $(FUZZ_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DCMAKE_C_COMPILER=clang-16 -DCMAKE_CXX_COMPILER=clang++-16 \
	  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1" -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g1" \
	  -DSB_FUZZ=ON -DSB_BENCH=OFF $(CMAKE_FLAGS) >/dev/null
	@cmake --build $(FUZZ_BUILD) -j $(JOBS) --target $(addprefix fuzz_,$(FUZZ_TARGETS))
	@scripts/run-fuzzers $(FUZZ_BUILD) $(FUZZ_SECONDS) $(FUZZ_TARGETS)

bench: build
	@scripts/run-benchmarks $(BUILD)

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(FUZZ_BUILD)
