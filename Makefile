# The everyday commands, over CMake. `make` builds build/telvix.
BUILD   ?= build
PREFIX  ?= /usr/local
JOBS    ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE   ?= cmake
CONFIGURE = $(CMAKE) -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=$(PREFIX)

.PHONY: all configure test demo check bench install package clean

all: configure
	$(CMAKE) --build $(BUILD) --target telvix -j $(JOBS)

configure:
	@$(CONFIGURE) >/dev/null

test: configure
	$(CMAKE) --build $(BUILD) -j $(JOBS)
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

demo: all
	bash examples/demo.sh $(BUILD)

install: all
	$(CMAKE) --install $(BUILD) --prefix $(PREFIX)

package: configure
	$(CMAKE) --build $(BUILD) -j $(JOBS)
	cd $(BUILD) && cpack -G DEB

clean:
	rm -rf $(BUILD) build-check build-fuzz build-bench
