# Thin wrapper over CMake: `make`, `make test`, `make play`.
BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_FLAGS ?=

.PHONY: all build test play deps deps-test clean bench web serve install uninstall deb FORCE

all: build

deps:
	@tools/deps.sh build

deps-test:
	@tools/deps.sh test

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

# The test packages come first; a build configured without them is
# configured again, so that the tests are built.
test: deps-test
	@[ ! -f $(BUILD)/CMakeCache.txt ] || grep -q '^GTest_DIR:PATH=/' $(BUILD)/CMakeCache.txt || rm -f $(BUILD)/CMakeCache.txt
	@$(MAKE) --no-print-directory build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

play: build
	cd $(BUILD)/bin && ./game

bench: build
	bench/run.sh

# The game for the browser, into $(BUILD)/web/: made with Debian's emscripten
# from the same sources, with the data the native build made. emscripten's
# optimizer needs Debian's acorn module, found through NODE_PATH.
web: build
	@tools/deps.sh web
	NODE_PATH=/usr/share/nodejs emcmake cmake -S . -B $(BUILD)/web-build -DCMAKE_BUILD_TYPE=Release \
	  -DZINDREL_NATIVE_BUILD=$(abspath $(BUILD)) $(CMAKE_FLAGS)
	NODE_PATH=/usr/share/nodejs cmake --build $(BUILD)/web-build -j $(JOBS)
	@echo "The browser version is in $(BUILD)/web/ (make serve to play it here)."

# Serves $(BUILD)/web/ on this machine only. A port another server holds
# is said in one line, with how to choose another (make expands the recipe,
# and so looks, once web is made).
PORT ?= 8086
port_free = $(shell python3 -c "import socket; s = socket.socket(); \
  s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1); s.bind(('127.0.0.1', $(PORT)))" 2>/dev/null && echo yes)
serve: web
	$(if $(port_free),,$(error port $(PORT) is in use; choose another with make serve PORT=8087))
	@echo "Zindrel in the browser: http://127.0.0.1:$(PORT)/"
	cd $(BUILD)/web && python3 -m http.server $(PORT) --bind 127.0.0.1

# make install [PREFIX=DIR] (default /usr/local; DESTDIR is honoured): the
# game as `zindrel` with its pictures, the tools, the desktop entry, icons,
# metainfo and man pages. make uninstall removes what it put in place, and
# the folders it made that are empty again.
PREFIX ?= /usr/local
install: build
	tools/install.sh install $(BUILD) $(PREFIX)

uninstall:
	@tools/install.sh uninstall $(BUILD)

# The Debian package, into $(BUILD)/.
deb: build
	@tools/deps.sh deb
	cd $(BUILD) && cpack -G DEB

clean:
	rm -rf $(BUILD)
