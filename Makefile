# `make demo` and `make test` set everything up on a fresh machine first.
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_FLAGS := -DMORVANE_WERROR=ON
ASAN_DIR := build-asan

.PHONY: all setup build asan test test-cpp test-asan test-js test-render test-types test-package test-fuzz demo fuzz bench prebuild clean

all: build

setup:
	@scripts/setup.sh >&2

build: setup
	@CMAKE_ARGS="$(CMAKE_FLAGS)" JOBS=$(JOBS) scripts/build.sh

asan: setup
	@test -f $(ASAN_DIR)/CMakeCache.txt || cmake -S . -B $(ASAN_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  $(CMAKE_FLAGS) -DMORVANE_SANITIZE=ON -DMORVANE_ADDON=OFF -DMORVANE_BENCH=OFF >/dev/null
	@cmake --build $(ASAN_DIR) -j $(JOBS)

FUZZ_SECONDS ?= 60

test: test-cpp test-asan test-js test-render test-types test-package test-fuzz

test-cpp: build
	ctest --test-dir build --output-on-failure -j $(JOBS)

test-asan: asan
	ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
	  ctest --test-dir $(ASAN_DIR) --output-on-failure -j $(JOBS)

test-js: build
	node --test tests/js/

# The examples render in headless Chromium as they did before inlining
# (skipped with a notice where Chromium cannot start).
test-render: build
	node --test tests/render/

# index.d.ts against a file that uses every export and option.
test-types: setup
	node node_modules/typescript/bin/tsc -p tests/types

# The package as users install it: packed once (which makes the prebuilt
# add-on), then installed into empty projects and a bare Debian root.
PACKAGE_DIR := build-package
test-package: setup
	@rm -rf $(PACKAGE_DIR) && mkdir -p $(PACKAGE_DIR)
	@npm pack --pack-destination $(PACKAGE_DIR) --loglevel=warn >/dev/null
	MORVANE_TARBALL=$$(ls $(abspath $(PACKAGE_DIR))/*.tgz) node --test tests/package/

# prebuilds/linux-x64/, as npm pack makes it.
prebuild: setup
	@scripts/prebuild.sh

demo: setup
	@CMAKE_ARGS="$(CMAKE_FLAGS)" JOBS=$(JOBS) QUIET=1 scripts/build.sh
	@node examples/demo.js

# A short fuzzing run of every target as part of the tests; `make fuzz`
# runs each for FUZZ_SECONDS (a minute by default).
test-fuzz: setup
	@scripts/fuzz.sh 15

fuzz: setup
	@scripts/fuzz.sh $(FUZZ_SECONDS)

bench: build
	@node bench/roundtrip.js && node bench/speed.js && node bench/threads.js

clean:
	rm -rf build $(ASAN_DIR) build-fuzz build-prebuild $(PACKAGE_DIR) prebuilds
