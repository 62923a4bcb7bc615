# Quick start: `make demo` and `make test`.  Everything runs through the
# CMake workflow presets; this file only strings them together.  Each target
# first installs the packages it needs (scripts/setup.sh TARGET).
.PHONY: all setup build demo test bench accuracy fuzz dist format tidy clean

LINUX_PRESET := linux
# The stages of `make test`, in order (scripts/test-stages.sh says what each
# does).  A stage that cannot run here fails the run; to skip some on
# purpose: make test ALLOW_SKIP="win32 older-linux".
TEST_STAGES := linux arm64 win64 win32 asan tsan fuzz build-kinds tidy packages older-linux desktop
ALLOW_SKIP ?=

all: build

setup:
	@bash scripts/setup.sh

# A user's build: warnings are shown, never fatal (GLYPHSET_WERROR unset).
build:
	@bash scripts/setup.sh demo
	GLYPHSET_WERROR= cmake --workflow --preset demo

demo: build
	./build/$(LINUX_PRESET)/glyphset --summary

# Every stage builds with warnings as errors.
test:
	@bash scripts/setup.sh test
	@GLYPHSET_ALLOW_SKIP="$(ALLOW_SKIP)" bash scripts/test-stages.sh $(TEST_STAGES)

# Prints one table: the module against the bare file access and the peers.
bench:
	@bash scripts/setup.sh bench
	cmake --workflow --preset bench
	./build/bench/glyphset_bench

# How often each label is right on the translated text of Debian packages.
accuracy:
	@bash scripts/setup.sh accuracy
	cmake --workflow --preset bench
	bash bench/accuracy.sh ./build/bench/glyphset_accuracy

# Fuzzes each target for FUZZ_SECONDS, keeping what it finds in build/fuzz.
FUZZ_SECONDS ?= 300
fuzz:
	@bash scripts/setup.sh fuzz
	cmake --preset fuzz
	cmake --build --preset fuzz
	bash fuzz/run.sh build/fuzz $(FUZZ_SECONDS)

# Release files in build/dist: glyphset-VERSION-linux-x86_64.tar.gz,
# glyphset-VERSION-linux-aarch64.tar.gz, glyphset_VERSION_amd64.deb,
# glyphset_VERSION_arm64.deb, the file-manager extensions
# glyphset-{nautilus,nemo,caja}_VERSION_all.deb (Python: one package for
# every machine), and glyphset-VERSION-windows.zip with both
# Windows modules and the 32-bit tool.  Built by the same presets as the
# tested trees, without warnings as errors; the Linux ones are the portable
# release builds (glibc 2.17 and later), which `make demo` does not need.
DIST_WORKFLOWS := linux-dist arm64-dist win64-dist win32-dist
dist:
	@bash scripts/setup.sh dist
	@set -e; for workflow in $(DIST_WORKFLOWS); do \
	  GLYPHSET_WERROR= cmake --workflow --preset $$workflow; \
	done
	@rm -rf build/dist && mkdir -p build/dist
	cp build/linux-dist/dist/glyphset-*.tar.gz build/arm64/dist/glyphset-*.tar.gz build/win32/dist/glyphset-*.zip build/dist/
	packaging/deb/make-deb.sh build/linux-dist build/dist
	packaging/deb/make-deb.sh build/arm64 build/dist
	packaging/deb/make-extension-debs.sh build/linux-dist build/dist
	@ls -l build/dist

format:
	clang-format -i $$(git ls-files '*.cpp' '*.hpp')

tidy:
	@bash scripts/setup.sh test
	@bash scripts/test-stages.sh tidy

clean:
	rm -rf build
