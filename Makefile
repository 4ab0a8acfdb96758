# The everyday commands, over CMake. `make` builds build/telvix, telvix-dump
# and the compressed manual pages: what `make install` installs.
#
# CMake options pass through: BUILD_TESTING or a TELVIX_* variable given on
# make's command line (make package BUILD_TESTING=OFF, make TELVIX_STATIC=OFF,
# make package TELVIX_MAINTAINER='Name <address>') becomes -D...=..., and
# CMAKE_ARGS is passed as it stands
# (make CMAKE_ARGS='-DCMAKE_CXX_COMPILER=clang++'). Both are kept in the build
# folder's cache for the next make.
BUILD   ?= build
PREFIX  ?= /usr/local
DESTDIR ?=
JOBS    ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE   ?= cmake
CMAKE_ARGS ?=
TELVIX_OPTIONS = $(foreach option,$(filter BUILD_TESTING TELVIX_%,$(.VARIABLES)),$(if $(filter command line,$(origin $(option))),'-D$(option)=$($(option))'))
CONFIGURE = $(CMAKE) -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=$(PREFIX) \
  $(TELVIX_OPTIONS) $(CMAKE_ARGS)
# What `make install` installs.
INSTALLED = telvix telvix-dump telvix-docs
# Installs what the given groups of scripts/install-deps need, when missing.
DEPS = scripts/install-deps

.PHONY: all demo-tools configure test check demo sanitize bench install uninstall package dist clean

all: configure
	$(CMAKE) --build $(BUILD) --target $(INSTALLED) -j $(JOBS)

demo-tools: configure
	$(CMAKE) --build $(BUILD) --target telvix telvix-dump -j $(JOBS)

configure:
	@$(DEPS) --check build > /dev/null
	@$(CONFIGURE) >/dev/null

test:
	@$(DEPS) build test
	@$(CONFIGURE) -DBUILD_TESTING=ON >/dev/null
	$(CMAKE) --build $(BUILD) -j $(JOBS)
	cd $(BUILD) && ctest --output-on-failure --no-tests=error -j $(JOBS)

# GNU's name for the test suite.
check: test

# The build's own output goes to a log, shown only when the build fails.
demo:
	@$(DEPS) build
	@mkdir -p $(BUILD)
	@$(MAKE) --no-print-directory demo-tools > $(BUILD)/demo-build.log 2>&1 || \
	  { cat $(BUILD)/demo-build.log; echo "make demo: the build failed (its output: $(BUILD)/demo-build.log)" >&2; exit 1; }
	@bash examples/demo.sh $(BUILD)

# Under PREFIX (and DESTDIR), with a manifest in $(BUILD) for `make uninstall`
# with the same PREFIX and DESTDIR.
install: configure
	$(CMAKE) --build $(BUILD) --target $(INSTALLED) -j $(JOBS)
	DESTDIR='$(DESTDIR)' $(CMAKE) -DACTION=install -DBUILD_DIR=$(BUILD) -DPREFIX=$(PREFIX) \
	  -P cmake/InstallTree.cmake

uninstall:
	DESTDIR='$(DESTDIR)' $(CMAKE) -DACTION=uninstall -DBUILD_DIR=$(BUILD) -DPREFIX=$(PREFIX) \
	  -P cmake/InstallTree.cmake

# $(BUILD)/telvix_<version>_<arch>.deb
package: configure
	$(CMAKE) --build $(BUILD) -j $(JOBS)
	cd $(BUILD) && cpack -G DEB

# $(BUILD)/telvix-<version>.tar.gz, of the files git tracks.
dist: configure
	$(CMAKE) --build $(BUILD) --target dist

# Release build in build-bench: the microbenchmarks, then whole runs timed
# against the least-work program (bench/least_work.c), wc -l and /bin/true.
bench:
	@$(DEPS) build bench
	$(CMAKE) -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DTELVIX_BENCH=ON -DBUILD_TESTING=OFF >/dev/null
	$(CMAKE) --build build-bench --target telvix least_work telvix_read_line_bench telvix_dissect_line_bench -j $(JOBS)
	build-bench/telvix_read_line_bench
	build-bench/telvix_dissect_line_bench
	python3 bench/run_bench.py build-bench/telvix build-bench/least_work

# Everything built with clang++ under AddressSanitizer and
# UndefinedBehaviorSanitizer (no recovery) in build-sanitize, and the whole
# test suite run there; then the fuzz targets (build-fuzz), each run for
# FUZZ_SECONDS on a scratch copy of its corpus. Fails on any crash.
FUZZ_SECONDS ?= 60
sanitize:
	@$(DEPS) build test sanitize
	$(CMAKE) -S . -B build-sanitize -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_COMPILER=clang++ \
	  -DTELVIX_SANITIZE=ON >/dev/null
	$(CMAKE) --build build-sanitize -j $(JOBS)
	cd build-sanitize && ctest --output-on-failure --no-tests=error -j $(JOBS)
	$(CMAKE) -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
	  -DTELVIX_FUZZ=ON -DTELVIX_SANITIZE=ON -DBUILD_TESTING=OFF >/dev/null
	$(CMAKE) --build build-fuzz --target fuzz_targets -j $(JOBS)
	bash fuzz/run_fuzzers.sh build-fuzz $(FUZZ_SECONDS)

# Keeps $(BUILD)/install-manifests, so that `make uninstall` still works.
clean:
	if [ -d $(BUILD) ]; then find $(BUILD) -mindepth 1 -maxdepth 1 ! -name install-manifests -exec rm -rf {} +; fi
	rm -rf build-sanitize build-fuzz build-bench
