# Everything a fresh machine needs goes through these targets.
JOBS ?= $(shell nproc)

.PHONY: all build build-asan run test analyse fuzz clean

all: build

build:
	cmake --preset default >/dev/null
	cmake --build --preset default -j $(JOBS)

build-asan:
	cmake --preset asan >/dev/null
	cmake --build --preset asan -j $(JOBS)

run: build
	sh tools/main-job.sh build

test: build build-asan
	ctest --preset default
	ctest --preset asan

# clang-tidy, cppcheck and the layout check over the project's sources.
analyse: build
	bash tools/analyse.sh build

# Each fuzz target for FUZZ_SECONDS (a crash's input joins fuzz/corpus/).
FUZZ_SECONDS ?= 30
fuzz:
	bash tools/fuzz-smoke.sh $(FUZZ_SECONDS) build-fuzz

clean:
	rm -rf build build-asan build-fuzz
