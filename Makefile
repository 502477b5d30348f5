# The two commands of the README: `make run` and `make test`.
# Both install what is missing, configure, build, then run.

JOBS      ?= $(shell nproc)
GENERATOR := -G Ninja

.PHONY: run test test-tsan bench fuzz deps build-release build-test clean demo-data help-book install

deps:
	@bash scripts/install-deps.sh

# Configures only when the tree is not yet configured as a release without
# tests: the configure step costs a second or two on every `make run`, and
# ninja re-runs it by itself whenever a CMakeLists.txt or the source list changes.
RELEASE_CONFIGURED := test -f build/release/build.ninja && \
  grep -qsx 'CMAKE_BUILD_TYPE:STRING=Release' build/release/CMakeCache.txt && \
  grep -qsx 'BRAKON_TESTS:BOOL=OFF' build/release/CMakeCache.txt

build-release: deps
	@$(RELEASE_CONFIGURED) || \
	  cmake -S . -B build/release $(GENERATOR) -DCMAKE_BUILD_TYPE=Release -DBRAKON_TESTS=OFF
	cmake --build build/release --target brakon -j $(JOBS)

run: build-release
	./build/release/app/brakon $(ARGS)

# Installs for the user in the XDG places: the program in ~/.local/bin, its
# data in ~/.local/share/brakon, the desktop entry and the icon.
PREFIX ?= $(HOME)/.local
install: deps
	cmake -S . -B build/release $(GENERATOR) -DCMAKE_BUILD_TYPE=Release -DBRAKON_TESTS=OFF -DCMAKE_INSTALL_PREFIX=$(PREFIX)
	cmake --build build/release --target brakon -j $(JOBS)
	cmake --install build/release

# The sanitizer build compiles with clang: about half the CPU of g++ for the
# same sources with the same sanitizers (the release build stays on g++).
build-test: deps
	cmake -S . -B build/test $(GENERATOR) -DCMAKE_BUILD_TYPE=Debug -DBRAKON_SANITIZE=ON \
	  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
	cmake --build build/test -j $(JOBS)

test: build-test
	cd build/test && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j $(JOBS)

# The formula engine's tests under ThreadSanitizer (blocks of formulas are
# computed on a pool of threads): only the workbook's test program, in a
# build folder of its own.
# TSAN_TESTS narrows the run (CI takes the tests that compute on threads).
TSAN_TESTS ?= Formula*
test-tsan: deps
	cmake -S . -B build/tsan $(GENERATOR) -DCMAKE_BUILD_TYPE=Debug -DBRAKON_TSAN=ON \
	  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
	cmake --build build/tsan --target platform_sheet_tests -j $(JOBS)
	QT_QPA_PLATFORM=offscreen \
	  TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$(CURDIR)/scripts/tsan.supp" \
	  ./build/tsan/platform_sheet_tests --gtest_filter='$(TSAN_TESTS)'

bench: deps
	cmake -S . -B build/bench $(GENERATOR) -DCMAKE_BUILD_TYPE=Release -DBRAKON_TESTS=OFF -DBRAKON_BENCH=ON
	cmake --build build/bench --target brakon_bench -j $(JOBS)
	./build/bench/bench/brakon_bench $(ARGS)

# Each fuzz target runs for FUZZ_SECONDS on its seed corpus (fuzz/corpus/<name>);
# a crash, a sanitizer report (undefined behaviour included) or a failed check
# of a target fails the run. About seventy-five targets: some twenty-five minutes
# of runs after the build.
FUZZ_SECONDS ?= 20
fuzz: deps
	CC=clang CXX=clang++ cmake -S . -B build/fuzz $(GENERATOR) -DCMAKE_BUILD_TYPE=Debug -DBRAKON_FUZZ=ON
	cmake --build build/fuzz --target fuzz_all -j $(JOBS)
	@set -e; for f in build/fuzz/fuzz/fuzz_*; do \
	  [ -x "$$f" ] || continue; name=$$(basename $$f); \
	  mkdir -p build/fuzz/corpus/$$name; \
	  seeds=""; [ -d fuzz/corpus/$$name ] && seeds=fuzz/corpus/$$name; \
	  echo "== $$name ($(FUZZ_SECONDS) s)"; \
	  $$f -max_total_time=$(FUZZ_SECONDS) -print_final_stats=1 build/fuzz/corpus/$$name $$seeds; \
	done

# Regenerates the demo map under data/: exports the sources from GMT and
# libgeonames (installed only for this), then builds the containers.
demo-data: deps
	@bash scripts/install-demo-data-deps.sh
	bash scripts/export-demo-data.sh data/src
	cmake -S . -B build/release $(GENERATOR) -DCMAKE_BUILD_TYPE=Release -DBRAKON_TESTS=OFF
	cmake --build build/release --target brakon_demodata brakon_overview brakon_tideimages brakon_tideports -j $(JOBS)
	./build/release/tools/brakon_demodata data/src data
	QT_QPA_PLATFORM=offscreen ./build/release/tools/brakon_overview data
	QT_QPA_PLATFORM=offscreen ./build/release/tools/brakon_tideimages data
	bash scripts/export-tide-ports.sh build/release/tideports.txt
	./build/release/tools/brakon_tideports build/release/tideports.txt data/Brakon.pd

# Packs the Help page's book (data/Help/TMBrakonHelp.bmb) from the pages in
# data/src/help; the list and order of its entries is data/src/help/contents.txt.
help-book: deps
	@$(RELEASE_CONFIGURED) || \
	  cmake -S . -B build/release $(GENERATOR) -DCMAKE_BUILD_TYPE=Release -DBRAKON_TESTS=OFF
	cmake --build build/release --target brakon_helpbook -j $(JOBS)
	./build/release/tools/brakon_helpbook data/src/help data/Help/TMBrakonHelp.bmb

clean:
	rm -rf build
