# make build | make run | make test  (see README.md)
SHELL := /bin/bash
BUILD ?= build
SAN_BUILD ?= build-san
JOBS ?= 2

# Debian packages the build, the program and the tests need.
PACKAGES := cmake make g++ clang libclang-rt-14-dev pkg-config \
  libwxgtk3.2-dev libwxgtk-webview3.2-dev libwebkit2gtk-4.0-dev \
  libcpp-httplib-dev libgtest-dev libbenchmark-dev libgumbo-dev libx11-dev \
  xvfb xauth xdg-utils xclip xdotool \
  desktop-file-utils appstream dpkg-dev file
SUDO := $(shell [ "$$(id -u)" = 0 ] || echo sudo)

.PHONY: deps build run test bench install package clean
PREFIX ?= /usr/local

deps:
	@missing=""; for p in $(PACKAGES); do \
	  dpkg-query -W -f='$${db:Status-Status}' $$p 2>/dev/null | grep -qx installed || missing="$$missing $$p"; \
	done; \
	if [ -n "$$missing" ]; then \
	  echo "Installing:$$missing"; \
	  $(SUDO) apt-get update -q && \
	  DEBIAN_FRONTEND=noninteractive $(SUDO) apt-get install -y -q --no-install-recommends $$missing; \
	fi

$(BUILD)/CMakeCache.txt: | deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo

build: deps $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j$(JOBS)

run: build
	@if [ -z "$$DISPLAY" ] && [ -z "$$WAYLAND_DISPLAY" ]; then \
	  echo "make run: no display (DISPLAY and WAYLAND_DISPLAY are unset); run it from a desktop session or under xvfb-run."; \
	  exit 1; \
	fi
	cd $(BUILD)/workdir && ../quillet

# The core again, built by clang with AddressSanitizer, UndefinedBehaviorSanitizer and libFuzzer.
$(SAN_BUILD)/CMakeCache.txt: | deps
	CC=clang CXX=clang++ cmake -S . -B $(SAN_BUILD) -DCMAKE_BUILD_TYPE=Debug \
	  -DQUILLET_CORE_ONLY=ON -DQUILLET_SANITIZE=ON -DQUILLET_FUZZ=ON

test: build $(SAN_BUILD)/CMakeCache.txt
	cmake --build $(SAN_BUILD) -j$(JOBS)
	ctest --test-dir $(SAN_BUILD) --output-on-failure
	ctest --test-dir $(BUILD) --output-on-failure

bench: build
	cmake --build $(BUILD) -j$(JOBS) --target benchmarks
	cd $(BUILD) && for b in bench/bench_*; do [ -x "$$b" ] && ./$$b; done

# Installs into $(PREFIX) (or under $(DESTDIR) for staging: make install DESTDIR=/tmp/stage).
install: build
	$(if $(DESTDIR),,$(SUDO)) env DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix $(PREFIX)

# Builds the Debian package $(BUILD)/quillet_<version>_<arch>.deb.
package: build
	cd $(BUILD) && cpack -G DEB

clean:
	rm -rf $(BUILD) $(SAN_BUILD)
