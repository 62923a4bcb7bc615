# Quick start: `make demo` and `make test`.  Everything runs through the
# CMake presets; this file only strings the steps together.
.PHONY: all setup build demo test bench accuracy fuzz dist format tidy clean

LINUX_PRESET := linux
# Every preset that `make test` configures, builds and tests, in order.
TEST_PRESETS := linux win64 win32 asan tsan fuzz

all: build

setup:
	@bash scripts/setup.sh

build:
	@bash scripts/setup.sh demo
	cmake --preset $(LINUX_PRESET)
	cmake --build --preset $(LINUX_PRESET)

demo: build
	./build/$(LINUX_PRESET)/glyphset --summary

test: setup
	@set -e; for preset in $(TEST_PRESETS); do \
	  echo "==> $$preset"; \
	  cmake --preset $$preset; \
	  cmake --build --preset $$preset; \
	  ctest --preset $$preset; \
	done

# Prints one table: the module against the bare file access and the peers.
bench: setup
	cmake --preset bench
	cmake --build --preset bench
	./build/bench/glyphset_bench

# How often each label is right on the translated text of Debian packages.
accuracy: setup
	cmake --preset bench
	cmake --build --preset bench
	bash bench/accuracy.sh ./build/bench/glyphset_accuracy

# Fuzzes each target for FUZZ_SECONDS, keeping what it finds in build/fuzz.
FUZZ_SECONDS ?= 300
fuzz: setup
	cmake --preset fuzz
	cmake --build --preset fuzz
	bash fuzz/run.sh build/fuzz $(FUZZ_SECONDS)

# Release archives in build/dist: glyphset-VERSION-linux-x86_64.tar.gz, and
# glyphset-VERSION-windows.zip with both Windows modules and the 32-bit tool.
DIST_PRESETS := linux win64 win32
dist: setup
	@set -e; for preset in $(DIST_PRESETS); do \
	  cmake --preset $$preset; \
	  cmake --build --preset $$preset; \
	done
	cpack --config build/linux/CPackConfig.cmake
	cpack --config build/win32/CPackConfig.cmake
	@mkdir -p build/dist && cp build/linux/dist/glyphset-*.tar.gz build/win32/dist/glyphset-*.zip build/dist/
	@ls -l build/dist

format:
	clang-format -i $$(git ls-files '*.cpp' '*.hpp')

tidy: build
	clang-tidy -p build/$(LINUX_PRESET) --quiet $$(git ls-files 'src/*.cpp' 'tools/*.cpp' | grep -v _windows)

clean:
	rm -rf build
