# The two commands a user needs: `make run` and `make test`. Both install what is missing first.
BUILD ?= build
ARGS ?=

.PHONY: all setup configure build run test dist bench format format-check clean

all: build

setup:
	@bash scripts/setup.sh

$(BUILD)/build.ninja: CMakeLists.txt
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mingw64.cmake

configure: setup $(BUILD)/build.ninja

build: configure
	cmake --build $(BUILD)

run: build
	@eval "set -- $$ARGS"; bash scripts/run.sh $(BUILD) "$$@"

test: build format-check
	@bash scripts/test.sh $(BUILD)

bench: configure
	cmake --build $(BUILD) --target benches
	@bash scripts/bench.sh $(BUILD)

dist: build
	@bash scripts/dist.sh $(BUILD)

format:
	clang-format -i src/*.cpp src/*.h tests/*.cpp tests/*.h bench/*.cpp 2>/dev/null || true

format-check:
	@if command -v clang-format >/dev/null; then \
	    clang-format --dry-run --Werror src/*.cpp src/*.h tests/*.cpp tests/*.h $(wildcard bench/*.cpp); \
	fi

clean:
	rm -rf $(BUILD) dist
