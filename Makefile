# The two commands of the README, plus the builds CI adds.
#   make demo   install dependencies, build, run the main job
#   make test   install dependencies, build, run every test
#   make bench  install dependencies, build the benchmarks, run them (one table of ratios)
BUILD      ?= build
BUILD_SAN  ?= build-sanitize
BUILD_TSAN ?= build-tsan
BUILD_FUZZ ?= build-fuzz
JOBS       ?= $(shell nproc)
CMAKE_FLAGS ?=
# Extra ctest options (for instance -R pattern). Nothing is retried: a test that fails
# once fails the run.
CTEST_FLAGS ?=
# Runs ctest in build tree $(1) with more options $(2), then names every test skipped for
# a missing outside tool and why (ctest's summary lists those programs as "Skipped";
# scripts/skipped-tests.sh takes their lines from ctest's log); ctest's exit status
# stays the result.
run_ctest = ctest --test-dir $(1) --output-on-failure -j $(JOBS) $(CTEST_FLAGS) $(2); status=$$?; \
	./scripts/skipped-tests.sh $(1)/Testing/Temporary/LastTest.log; exit $$status

.PHONY: all deps build test demo bench build-sanitize test-sanitize build-tsan test-tsan build-fuzz fuzz clean

all: build

deps:
	./scripts/install-deps.sh

build: deps
	cmake -S . -B $(BUILD) -G Ninja $(CMAKE_FLAGS)
	cmake --build $(BUILD) -j $(JOBS)

test: build
	$(call run_ctest,$(BUILD))

demo: build
	./scripts/demo.sh $(BUILD)

# Every benchmark of bench/benches.txt, one table of ratios against the peers.
bench: deps
	cmake -S . -B $(BUILD) -G Ninja $(CMAKE_FLAGS)
	cmake --build $(BUILD) -j $(JOBS) --target orva_benches
	./bench/run-all.sh $(BUILD)

# AddressSanitizer + UndefinedBehaviorSanitizer over every test.
build-sanitize: deps
	cmake -S . -B $(BUILD_SAN) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DORVA_SANITIZE=address,undefined $(CMAKE_FLAGS)
	cmake --build $(BUILD_SAN) -j $(JOBS)

test-sanitize: build-sanitize
	$(call run_ctest,$(BUILD_SAN))

# ThreadSanitizer over the concurrency tests.
build-tsan: deps
	cmake -S . -B $(BUILD_TSAN) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DORVA_SANITIZE=thread $(CMAKE_FLAGS)
	cmake --build $(BUILD_TSAN) -j $(JOBS) --target orva_threads_tests

test-tsan: build-tsan
	$(call run_ctest,$(BUILD_TSAN),-L threads)

# libFuzzer builds of the harnesses, each fuzzed for ORVA_FUZZ_SECONDS (30 s; fuzz/CMakeLists.txt).
build-fuzz: deps
	cmake -S . -B $(BUILD_FUZZ) -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DORVA_FUZZ=ON $(CMAKE_FLAGS)
	cmake --build $(BUILD_FUZZ) -j $(JOBS) --target orva_fuzzers

fuzz: build-fuzz
	ctest --test-dir $(BUILD_FUZZ) --output-on-failure -j $(JOBS) $(CTEST_FLAGS) -L fuzz

clean:
	rm -rf $(BUILD) $(BUILD_SAN) $(BUILD_TSAN) $(BUILD_FUZZ)
