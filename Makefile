# The two commands of the README:
#   make run   builds everything and starts the launcher
#   make test  builds everything and runs every test
#   make test-windows  builds the Windows x64 back end and its test programs and runs them under wine
BUILD ?= build
JOBS ?= $(shell nproc)

.PHONY: run test build deps frontend backend test-backend test-frontend test-e2e test-windows clean

run: build
	./$(BUILD)/vexolauncher

test: build test-backend test-frontend test-e2e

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
	bash tools/install-deps-windows.sh
	cmake -S . -B $(BUILD)-windows -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mingw-w64.cmake -DVEXO_TESTS=ON
	cmake --build $(BUILD)-windows -j $(JOBS)
	ctest --test-dir $(BUILD)-windows --output-on-failure

clean:
	rm -rf $(BUILD) $(BUILD)-windows frontend/dist
