# Quick start: `./make demo` and `./make test` (./make installs make itself
# first, then runs this file).  Everything runs through the CMake workflow
# presets; this file only strings them together.  Each target first
# installs the packages it needs (scripts/setup.sh TARGET).
.PHONY: all setup build demo test bench accuracy fuzz package dist format tidy clean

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

# Prints one table: the module against the bare file access and the peers;
# then the conversion of the Windows build under Wine beside the Linux one.
bench:
	@bash scripts/setup.sh bench
	cmake --workflow --preset bench
	./build/bench/glyphset_bench
	bash bench/wine-convert.sh ./build/bench/glyphset

# How often each label is right on the translated text of Debian packages.
accuracy:
	@bash scripts/setup.sh accuracy
	cmake --workflow --preset bench
	bash bench/accuracy.sh ./build/bench/glyphset_accuracy

# Fuzzes each target for FUZZ_SECONDS, keeping what it finds in build/fuzz;
# only the fuzz targets are built (`make test` builds and runs the rest of
# this tree).
FUZZ_SECONDS ?= 300
fuzz:
	@bash scripts/setup.sh fuzz
	cmake --preset fuzz
	cmake --build --preset fuzz --target glyphset_fuzzers
	bash fuzz/run.sh build/fuzz $(FUZZ_SECONDS)

# Release files in build/dist.  Each release tree is made by the workflow of
# its name into build/NAME, with warnings shown but not fatal; the Linux ones
# are the portable release builds (glibc 2.17 and later), which `make demo`
# does not need.  What a tree ships is in build/NAME/dist; a Linux tree
# (one that writes install-layout.sh) also gives its Debian package.
#   make package   this machine's own: glyphset_VERSION_amd64.deb and
#                  glyphset-VERSION-linux-x86_64.tar.gz, and the
#                  file-manager extensions glyphset-{nautilus,nemo,caja}_
#                  VERSION_all.deb (Python: one package for every machine),
#                  with no cross compiler
#   make dist      those, the arm64 ones, and glyphset-VERSION-windows.zip
#                  with both Windows modules and both tools, packed from
#                  the trees win32-dist and win64-dist, each named to
#                  packaging/windows-zip.cmake
# The release trees and the order they are built in, said here alone.
NATIVE_TREES := linux-dist
DIST_TREES := $(NATIVE_TREES) arm64-dist win64-dist win32-dist
define release
	@set -e; for tree in $(1); do \
	  rm -rf build/$$tree/dist; \
	  GLYPHSET_WERROR= cmake --workflow --preset $$tree; \
	done
	@rm -rf build/dist && mkdir -p build/dist
	@set -e; for tree in $(1); do \
	  for file in build/$$tree/dist/glyphset-*; do \
	    if [ -f "$$file" ]; then cp "$$file" build/dist/; fi; \
	  done; \
	  if [ -f build/$$tree/install-layout.sh ]; then packaging/deb/make-deb.sh build/$$tree build/dist; fi; \
	done
	packaging/deb/make-extension-debs.sh build/linux-dist build/dist
endef

package:
	@bash scripts/setup.sh package
	$(call release,$(NATIVE_TREES))
	@ls -l build/dist

dist:
	@bash scripts/setup.sh dist
	$(call release,$(DIST_TREES))
	cmake -D TREE32=build/win32-dist -D TREE64=build/win64-dist -D OUTPUT=build/dist -P packaging/windows-zip.cmake
	@ls -l build/dist

format:
	@bash scripts/setup.sh format
	clang-format -i $$(git ls-files '*.cpp' '*.hpp')

tidy:
	@bash scripts/setup.sh tidy
	@bash scripts/test-stages.sh tidy

clean:
	rm -rf build
