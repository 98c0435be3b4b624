# The two commands of the README:
#   make run   builds what the launcher needs and starts it
#   make test  builds everything and runs every test, the Windows x64 back end's under wine last
#   make test-windows  only the Windows part
BUILD ?= build
JOBS ?= $(shell nproc)

# npm ci runs again only when the lock file changed; the page is built again only when one of
# its inputs is newer than the build (the version comes from CMakeLists.txt).
NPM_STAMP := frontend/node_modules/.vexo-npm-ci
DIST := frontend/dist/index.html
FRONTEND_INPUTS := $(shell find frontend/src frontend/public -type f 2>/dev/null) frontend/index.html \
  frontend/package.json frontend/vite.config.ts frontend/tailwind.config.js frontend/postcss.config.js \
  frontend/tsconfig.json CMakeLists.txt

.PHONY: run test build deps frontend configure launcher backend test-backend test-frontend test-e2e test-windows clean

run: deps frontend launcher
	./$(BUILD)/vexolauncher

test: build test-backend test-frontend test-e2e test-windows

build: deps frontend backend

deps:
	bash tools/install-deps.sh

$(NPM_STAMP): frontend/package-lock.json frontend/package.json
	cd frontend && npm ci --no-audit --no-fund
	touch $@

$(DIST): $(NPM_STAMP) $(FRONTEND_INPUTS)
	cd frontend && npm run build

frontend: $(DIST)

# Configured once; Ninja configures again by itself when a CMake file changes.
configure:
	[ -f $(BUILD)/build.ninja ] || cmake -S . -B $(BUILD) -G Ninja

# Only the launcher and what it links, not the test programs, fakes and benchmarks.
launcher: configure
	cmake --build $(BUILD) --target vexolauncher -j $(JOBS)

backend: configure
	cmake --build $(BUILD) -j $(JOBS)

test-backend:
	bash tools/run-backend-tests.sh $(BUILD)

test-frontend: $(NPM_STAMP)
	cd frontend && npm test

test-e2e:
	bash tools/run-e2e.sh $(BUILD)

test-windows:
	# The prefix is named on every run: one built for changed sources replaces the cached one.
	prefix=$$(bash tools/install-deps-windows.sh --prefix) && \
	  cmake -S . -B $(BUILD)-windows -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mingw-w64.cmake \
	    -DVEXO_TESTS=ON -DVEXO_WINDOWS_DEPS="$$prefix"
	cmake --build $(BUILD)-windows -j $(JOBS)
	ctest --test-dir $(BUILD)-windows --output-on-failure -j $(JOBS)

clean:
	rm -rf $(BUILD) $(BUILD)-windows frontend/dist
