# Everything a fresh machine needs goes through these targets.
JOBS ?= $(shell nproc)

.PHONY: all build build-asan run test clean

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

clean:
	rm -rf build build-asan
