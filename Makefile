# The everyday commands, over CMake. `make` builds build/telvix.
BUILD   ?= build
PREFIX  ?= /usr/local
JOBS    ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE   ?= cmake
CONFIGURE = $(CMAKE) -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=$(PREFIX)

.PHONY: all demo-tools configure test demo check bench install package clean

all: configure
	$(CMAKE) --build $(BUILD) --target telvix -j $(JOBS)

demo-tools: configure
	$(CMAKE) --build $(BUILD) --target telvix telvix-dump -j $(JOBS)

configure:
	@$(CONFIGURE) >/dev/null

test: configure
	$(CMAKE) --build $(BUILD) -j $(JOBS)
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

demo: demo-tools
	bash examples/demo.sh $(BUILD)

install: demo-tools
	$(CMAKE) --install $(BUILD) --prefix $(PREFIX)

package: configure
	$(CMAKE) --build $(BUILD) -j $(JOBS)
	cd $(BUILD) && cpack -G DEB

# Release build in build-bench: the microbenchmarks, then whole runs timed
# against the least-work program (bench/least_work.c), wc -l and /bin/true.
bench:
	$(CMAKE) -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DTELVIX_BENCH=ON -DTELVIX_TESTS=OFF >/dev/null
	$(CMAKE) --build build-bench --target telvix least_work telvix_read_line_bench telvix_dissect_line_bench -j $(JOBS)
	build-bench/telvix_read_line_bench
	build-bench/telvix_dissect_line_bench
	python3 bench/run_bench.py build-bench/telvix build-bench/least_work

# Everything built with clang++ under AddressSanitizer and
# UndefinedBehaviorSanitizer (no recovery) in build-check, and the whole test
# suite run there; then the fuzz targets (build-fuzz), each run for
# FUZZ_SECONDS on a scratch copy of its corpus. Fails on any crash.
FUZZ_SECONDS ?= 60
check:
	$(CMAKE) -S . -B build-check -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_COMPILER=clang++ \
	  -DTELVIX_SANITIZE=ON >/dev/null
	$(CMAKE) --build build-check -j $(JOBS)
	cd build-check && ctest --output-on-failure -j $(JOBS)
	$(CMAKE) -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
	  -DTELVIX_FUZZ=ON -DTELVIX_SANITIZE=ON -DTELVIX_TESTS=OFF >/dev/null
	$(CMAKE) --build build-fuzz --target fuzz_targets -j $(JOBS)
	bash fuzz/run_fuzzers.sh build-fuzz $(FUZZ_SECONDS)

clean:
	rm -rf $(BUILD) build-check build-fuzz build-bench
