# The two commands of the README:
#   make run   builds everything and starts the launcher
#   make test  builds everything and runs every test
#   make test-windows  builds the Windows x64 libraries and checks them and the Windows platform
#                      layer under wine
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
	bash tools/windows-smoke/run.sh $(BUILD)-windows

clean:
	rm -rf $(BUILD) $(BUILD)-windows frontend/dist
