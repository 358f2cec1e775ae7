# Everything a fresh machine needs goes through these targets.
JOBS ?= $(shell nproc)
# A failure inside a pipe of a recipe fails the recipe.
SHELL := /bin/bash
.SHELLFLAGS := -o pipefail -ec

.PHONY: all build build-asan run test analyse fuzz clean

# $(call need,GROUPS): the Debian packages of .ci/packages that GROUPS
# need, checked (as root with apt-get, the missing ones installed) before
# anything is configured.
define need
	@bash .ci/need.sh $(1)
endef

# $(call configure,FOLDER,PRESET): sets up a build folder with Ninja; a
# folder set up before with another generator gets a new cache (its
# objects are simply rebuilt).
define configure
	@if [ -f $(1)/CMakeCache.txt ] && ! grep -qx 'CMAKE_GENERATOR:INTERNAL=Ninja' $(1)/CMakeCache.txt; then rm -rf $(1)/CMakeCache.txt $(1)/CMakeFiles; fi
	@cmake --preset $(2) >/dev/null
endef

# $(call compile,PRESET,TARGETS): builds quietly, showing only what the
# compiler says.
define compile
	@cmake --build --preset $(1) -j $(JOBS) $(if $(2),--target $(2)) -- --quiet | { grep -vx 'ninja: no work to do.' || true; }
endef

all: build

build:
	$(call need,run)
	$(call configure,build,default)
	$(call compile,default)

build-asan:
	$(call need,run)
	$(call configure,build-asan,asan)
	$(call compile,asan)

run:
	$(call need,run)
	$(call configure,build,default)
	$(call compile,default,kit)
	@sh tools/main-job.sh build

# The passing tests' lines are left out; failures show with their output,
# and the run ends with one summary line per build.
test:
	$(call need,run test)
	$(call configure,build,default)
	$(call compile,default)
	$(call configure,build-asan,asan)
	$(call compile,asan)
	@ctest --preset default 2>&1 | tee build/ctest.log | grep -v -e 'Test *#.*Passed' -e '^ *Start ' || true
	@ctest --preset asan 2>&1 | tee build-asan/ctest.log | grep -v -e 'Test *#.*Passed' -e '^ *Start ' || true
	@echo
	@echo "== make test: every test as built (build/), then under ASan + UBSan (build-asan/)"
	@for log in build/ctest.log build-asan/ctest.log; do printf '%s: %s\n' "$$log" "$$(grep 'tests passed' $$log || echo 'no summary: ctest did not run')"; done
	@grep -q ' 0 tests failed out of' build/ctest.log && grep -q ' 0 tests failed out of' build-asan/ctest.log

# clang-tidy, cppcheck and the layout check over the project's sources.
analyse: build
	bash .ci/analyse.sh build

# Each fuzz target for FUZZ_SECONDS (a crash's input joins fuzz/corpus/).
FUZZ_SECONDS ?= 30
fuzz:
	bash .ci/fuzz-smoke.sh $(FUZZ_SECONDS) build-fuzz

clean:
	rm -rf build build-asan build-fuzz
