# The two commands of the README:
#   make run   builds everything and starts the launcher
#   make test  builds everything and runs every test, the Windows x64 back end's under wine last
#   make test-windows  only the Windows part
BUILD ?= build
JOBS ?= $(shell nproc)

.PHONY: run test build deps frontend backend test-backend test-frontend test-e2e test-windows clean

run: build
	./$(BUILD)/vexolauncher

test: build test-backend test-frontend test-e2e test-windows

build: deps frontend backend

deps:
	bash tools/install-deps.sh

frontend:
	cd frontend && npm ci --no-audit --no-fund && npm run build

backend:
	cmake -S . -B $(BUILD) -G Ninja
	cmake --build $(BUILD) -j $(JOBS)

test-backend:
	bash tools/run-backend-tests.sh $(BUILD)

test-frontend:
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
