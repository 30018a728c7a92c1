# Top-level entry points: build, run in the sample publication, test.
BUILD ?= build
SAN_BUILD ?= build-sanitize
TSAN_BUILD ?= build-thread
SCALAR_BUILD ?= build-scalar
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
DEBIAN_PACKAGES = g++ cmake make pkg-config googletest libgtest-dev libgmock-dev \
  libncurses-dev libvterm-dev libasound2-dev libcups2-dev cups-daemon cups-client clang-format \
  groff-base dpkg-dev zsh fish libutf8proc-dev
PREFIX ?= /usr/local

.PHONY: all build run test test-sanitize test-thread test-scalar deps clean bench format format-check install uninstall package package-check fuzz fuzz-deps

all: build

deps:
	@missing=""; for p in $(DEBIAN_PACKAGES); do \
	  dpkg-query -W -f='$${Status}' $$p 2>/dev/null | grep -q "install ok installed" || missing="$$missing $$p"; \
	done; \
	if [ -n "$$missing" ]; then \
	  if [ "$$(id -u)" = 0 ]; then \
	    echo "Installing:$$missing"; \
	    apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends $$missing; \
	  else \
	    echo "Missing packages. Install them with:"; \
	    echo "  sudo apt-get install -y --no-install-recommends$$missing"; exit 1; \
	  fi; \
	fi

$(BUILD)/CMakeCache.txt: | deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null

# The program alone.
build: deps $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS)

run: build
	cd examples && ../$(BUILD)/quorvane

# The tests are built by the target "tests", which build leaves out.
test: build
	cmake --build $(BUILD) -j $(JOBS) --target tests
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

test-sanitize: deps
	cmake -S . -B $(SAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DQUORVANE_SANITIZE=ON >/dev/null
	cmake --build $(SAN_BUILD) -j $(JOBS) --target quorvane tests
	cd $(SAN_BUILD) && ctest --output-on-failure -j $(JOBS)

# The tests of End's and printing's threads under ThreadSanitizer, in a build of their own;
# a race fails the test it shows in.
test-thread: deps
	cmake -S . -B $(TSAN_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUORVANE_TSAN=ON >/dev/null
	cmake --build $(TSAN_BUILD) -j $(JOBS) --target tests
	cd $(TSAN_BUILD) && TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" ctest --output-on-failure -j $(JOBS)

# The byte primitives a byte at a time only (platform/byte_scan.h): the program and its
# tests as a processor without vectors would run them.
test-scalar: deps
	cmake -S . -B $(SCALAR_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUORVANE_SCALAR_ONLY=ON >/dev/null
	cmake --build $(SCALAR_BUILD) -j $(JOBS) --target quorvane tests
	cd $(SCALAR_BUILD) && ctest --output-on-failure -j $(JOBS)

# Our own C++ sources, formatted by .clang-format; format-check fails listing the files
# that differ.
FORMAT_FILES = git ls-files --cached --others --exclude-standard '*.cpp' '*.h'

format: deps
	$(FORMAT_FILES) | xargs clang-format -i

format-check: deps
	@bad=$$($(FORMAT_FILES) | while read -r f; do \
	  clang-format --dry-run --Werror "$$f" >/dev/null 2>&1 || echo "$$f"; done); \
	if [ -n "$$bad" ]; then echo "Not formatted (run make format):"; echo "$$bad"; exit 1; fi

bench: build
	bench/run.sh

# The install rules live in dist/install.cmake; DESTDIR, if set, is honoured by cmake --install.
# The folders install creates are recorded in the build, so that uninstall removes them again
# when they are empty; a folder that was there before is left.
INSTALL_RECORD = $(BUILD)/installed-folders

install: build
	@set -e; stage=$$(mktemp -d); trap 'rm -rf "$$stage"' EXIT; \
	DESTDIR="$$stage" cmake --install $(BUILD) --prefix "$(PREFIX)" >/dev/null; \
	(cd "$$stage" && find . -mindepth 1 -type d) | sed 's|^\.||' | while read -r d; do \
	  [ -d "$(DESTDIR)$$d" ] || printf '%s\n' "$(DESTDIR)$$d"; done >> "$(INSTALL_RECORD)"; \
	cmake --install $(BUILD) --prefix "$(PREFIX)"

# Removes what install puts there, the list learnt by installing into a scratch folder, then
# the folders it created, deepest first, where they are empty.
uninstall: build
	@set -e; stage=$$(mktemp -d); trap 'rm -rf "$$stage"' EXIT; \
	DESTDIR="$$stage" cmake --install $(BUILD) --prefix "$(PREFIX)" >/dev/null; \
	(cd "$$stage" && find . ! -type d) | sed 's|^\.||' | while read -r f; do rm -fv "$(DESTDIR)$$f"; done; \
	{ (cd "$$stage" && find . -type d -path '*/quorvane*') | sed 's|^\.|$(DESTDIR)|'; \
	  if [ -f "$(INSTALL_RECORD)" ]; then cat "$(INSTALL_RECORD)"; fi; } | LC_ALL=C sort -ru | \
	while read -r d; do if [ -d "$$d" ] && rmdir "$$d" 2>/dev/null; then echo "removed folder '$$d'"; fi; done; \
	if [ -f "$(INSTALL_RECORD)" ]; then \
	  while read -r d; do if [ -d "$$d" ]; then printf '%s\n' "$$d"; fi; done < "$(INSTALL_RECORD)" > "$(INSTALL_RECORD).left"; \
	  mv "$(INSTALL_RECORD).left" "$(INSTALL_RECORD)"; fi

# A Debian package of the same files, in $(BUILD)/package/.
package: build
	cd $(BUILD) && cpack -G DEB

# The package as lintian sees it: an error fails, warnings and notes are shown.
PACKAGE_CHECK_PACKAGES = lintian

package-check: package
	@$(MAKE) --no-print-directory deps DEBIAN_PACKAGES="$(PACKAGE_CHECK_PACKAGES)"
	lintian --fail-on error --info $(BUILD)/package/quorvane_*.deb

# The fuzz targets of tests/fuzz, built with clang and libFuzzer, FUZZ_SECONDS each;
# FUZZ_KEEP=1 merges the new corpus entries into the repository.
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 60
FUZZ_KEEP ?= 0
FUZZ_PACKAGES = clang libclang-rt-14-dev

fuzz-deps:
	@$(MAKE) --no-print-directory deps DEBIAN_PACKAGES="$(FUZZ_PACKAGES)"

fuzz: deps fuzz-deps
	cmake -S . -B $(FUZZ_BUILD) -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUORVANE_FUZZ=ON >/dev/null
	cmake --build $(FUZZ_BUILD) -j $(JOBS)
	tests/fuzz/run.sh $(FUZZ_BUILD) $(FUZZ_SECONDS) $(FUZZ_KEEP)

clean:
	rm -rf $(BUILD) $(SAN_BUILD) $(TSAN_BUILD) $(FUZZ_BUILD)
