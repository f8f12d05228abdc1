# Front end over CMake. `make run` builds and starts the application; `make test` builds with
# sanitizers and runs the whole test suite. Both install missing Debian packages first; the tools
# below are looked up when a recipe runs, after set-up has installed them.
GENERATOR  = $(shell command -v ninja >/dev/null 2>&1 && echo "-G Ninja")
LAUNCHER   = $(shell command -v ccache >/dev/null 2>&1 && echo "-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache")
JOBS      := $(shell nproc 2>/dev/null || echo 2)
# Tests mostly wait on children, sockets and files: run more of them than there are cores.
TEST_JOBS := $(shell echo $$(( $(JOBS) * 2 )))

# ccache: paths under the checkout are hashed relative to it and the working folder is not hashed.
# A clone in another folder still misses the cache for the unity batches, which include their
# sources by absolute path: rebuilding one checkout is cheap, a first build elsewhere is not. The
# sloppiness lets it cache files that use precompiled headers.
export CCACHE_BASEDIR    := $(CURDIR)
export CCACHE_NOHASHDIR  := true
export CCACHE_SLOPPINESS := pch_defines,time_macros,include_file_mtime,include_file_ctime
export CCACHE_MAXSIZE    ?= 10G

TIMED := bash $(CURDIR)/scripts/timed.sh

.PHONY: setup build run build-test test bench clean

setup:
	@$(TIMED) set-up bash scripts/setup.sh

build: setup
	@bash scripts/configure.sh build $(GENERATOR) $(LAUNCHER) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTW_BUILD_TESTS=OFF
	@cmake --build build -j $(JOBS)

run: build
	./build/Tidewell/tidewell $(ARGS)

build-test: setup
	@bash scripts/configure.sh build-test $(GENERATOR) $(LAUNCHER) -DCMAKE_BUILD_TYPE=Debug -DTW_SANITIZE=ON -DTW_BUILD_TESTS=ON
	@$(TIMED) build cmake --build build-test -j $(JOBS)

test: build-test
	@cd build-test && ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
		$(TIMED) tests ctest --output-on-failure -j $(TEST_JOBS) --timeout 300
	@bash scripts/slowest-tests.sh build-test

bench:
	@$(TIMED) set-up bash scripts/setup.sh --bench
	@bash scripts/configure.sh build-bench $(GENERATOR) $(LAUNCHER) -DCMAKE_BUILD_TYPE=Release -DTW_BUILD_BENCH=ON -DTW_BUILD_TESTS=OFF
	@cmake --build build-bench -j $(JOBS)
	@for b in build-bench/bench/bench_*; do [ -x "$$b" ] && "$$b"; done

clean:
	rm -rf build build-test build-bench
