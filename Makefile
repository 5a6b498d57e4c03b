# Thin wrapper over CMake: `make`, `make test`, `make play`.
BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_FLAGS ?=

.PHONY: all build test play deps clean bench

all: build

deps:
	@tools/deps.sh build

$(BUILD)/CMakeCache.txt:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_FLAGS)

build: deps $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS)

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

play: build
	cd $(BUILD)/bin && ./game

bench: build
	bench/run.sh

clean:
	rm -rf $(BUILD)
