# The two commands a user needs: `make run` and `make test`. Both install what is missing first.
BUILD ?= build
ARGS ?=
CLANG_FORMAT ?= clang-format

# Every C++ file of ours, subfolders of tests/ included.
FORMAT_FILES = $(sort $(wildcard src/*.cpp src/*.h tests/*.cpp tests/*.h tests/*/*.cpp tests/*/*.h \
                                 bench/*.cpp bench/*.h))

# Prerequisites are made one after the other, in the order written: `make test` checks the format and the
# source lists before it compiles anything, also under `make -j`.
.NOTPARALLEL:
.PHONY: all setup configure program build run test dist bench format format-check sources-check clean

all: build

setup:
	@bash scripts/setup.sh

$(BUILD)/build.ninja: CMakeLists.txt
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mingw64.cmake

configure: setup $(BUILD)/build.ninja

# The program and the scripts' window helper only: no GoogleTest, no suite.
program: configure
	cmake --build $(BUILD) --target veltdup winetool

# Everything the default target holds: the program, the helper and, when GoogleTest is there, the suite.
build: configure
	cmake --build $(BUILD)

run: program
	@eval "set -- $$ARGS"; bash scripts/run.sh $(BUILD) "$$@"

test: setup format-check sources-check build
	@bash scripts/test.sh $(BUILD)

bench: configure
	cmake --build $(BUILD) --target benches winetool
	@bash scripts/bench.sh $(BUILD)

dist: configure
	cmake --build $(BUILD) --target veltdup
	@bash scripts/dist.sh $(BUILD)

format:
	@echo "format: $(words $(FORMAT_FILES)) files"
	@$(CLANG_FORMAT) -i $(FORMAT_FILES)

format-check: setup
	@echo "format-check: $(words $(FORMAT_FILES)) files"
	@$(CLANG_FORMAT) --dry-run --Werror $(FORMAT_FILES)

sources-check:
	@bash scripts/check-sources.sh

clean:
	rm -rf $(BUILD) dist
