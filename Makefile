# Thin wrapper over CMake: `make`, `make test`, `make play`.
BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_FLAGS ?=

.PHONY: all build test play deps clean bench FORCE

all: build

deps:
	@tools/deps.sh build

# The flags the build was configured with. When they change, the cache goes
# and the build is configured afresh, so no flag is kept or dropped silently.
$(BUILD)/.cmake-flags: FORCE
	@mkdir -p $(BUILD)
	@if [ ! -f $@ ] || [ "$$(cat $@)" != '$(CMAKE_FLAGS)' ]; then \
	  rm -f $(BUILD)/CMakeCache.txt; echo '$(CMAKE_FLAGS)' > $@; fi

$(BUILD)/CMakeCache.txt: $(BUILD)/.cmake-flags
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
