# The two commands a person needs: `make run` and `make test`.
# Both install what the build needs on a Debian machine first.

BUILD      ?= build
BUILD_SAN  ?= build-san
JOBS       ?= $(shell nproc 2>/dev/null || echo 2)
BUILD_DEPS := cmake g++ make pkg-config libsdl2-dev libpng-dev libchafa-dev libgtest-dev libgmock-dev libcli11-dev nlohmann-json3-dev libdeflate-dev libcpp-httplib-dev
TEST_DEPS  := xvfb xdotool man-db tmux imagemagick python3-pil
PACKAGE_DEPS := dpkg-dev file lintian
BENCH_DEPS := libbenchmark-dev time
FUZZ_DEPS  := clang libclang-rt-14-dev
TIDY_DEPS  := clang-tidy python3
# More cache settings for both builds, e.g. CMAKE_ARGS=-DFENVIEW_WERROR=ON (as CI builds).
CMAKE_ARGS ?=
# make fuzz: seconds per target, the corpus folder (outside the repository), targets (all when empty).
FUZZ_SECONDS ?= 180
FUZZ_CORPUS  ?= $(HOME)/.cache/fenview-fuzz
FUZZ_TARGETS ?=

# make install: where to (PREFIX), and a staging folder in front of it (DESTDIR).
PREFIX ?= /usr/local
DESTDIR ?=

.PHONY: all run test browser-test browser-deps programs build build-san deps test-deps bench-deps bench bench-run fuzz tidy install install-strip deb clean

all: build

deps:
	@tools/install_deps.sh $(BUILD_DEPS)

test-deps:
	@tools/install_deps.sh $(BUILD_DEPS) $(TEST_DEPS)

# The studio page's browser tests: Debian's chromium, and node and npm unless some
# are on the PATH already (an npm from elsewhere would clash with Debian's).
browser-deps:
	@tools/install_deps.sh chromium $$(command -v node >/dev/null || echo nodejs) $$(command -v npm >/dev/null || echo npm)

bench-deps:
	@tools/install_deps.sh $(BUILD_DEPS) $(BENCH_DEPS)

build: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_ARGS)
	cmake --build $(BUILD) -j $(JOBS)

# Only what `make run` runs: the two programs, the font and the sample pictures.
programs: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_ARGS)
	cmake --build $(BUILD) -j $(JOBS) --target fenview fenpix fenview_data

build-san: deps
	cmake -S . -B $(BUILD_SAN) -DCMAKE_BUILD_TYPE=Debug -DFENVIEW_SANITIZE=ON $(CMAKE_ARGS)
	cmake --build $(BUILD_SAN) -j $(JOBS)

# Opens the sample pictures in a window, else in the terminal, else headless with snapshots.
run: programs
	@tools/demo.sh $(BUILD)

# The whole suite, once in a normal build and once under ASan and UBSan; both run
# even when the first fails, and the last line names every test skipped, and why.
test: test-deps browser-deps build build-san
	@status=0; \
	echo "cd $(BUILD) && ctest --output-on-failure -j $(JOBS)"; \
	(cd $(BUILD) && ctest --output-on-failure -j $(JOBS)) || status=1; \
	echo "cd $(BUILD_SAN) && ctest --output-on-failure -j $(JOBS)  # under ASan and UBSan"; \
	(cd $(BUILD_SAN) && ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
	  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 ctest --output-on-failure -j $(JOBS)) || status=1; \
	echo "tests/browser/run.sh $(BUILD)  # the studio page in chromium"; \
	tests/browser/run.sh $(BUILD) || status=1; \
	tools/skipped_tests.sh $(BUILD) $(BUILD_SAN); \
	exit $$status

# Only the studio page's browser tests, on the programs of $(BUILD).
browser-test: browser-deps build
	tests/browser/run.sh $(BUILD)

# clang-tidy over the sources (.clang-tidy has the checks), with the compile
# commands of $(BUILD); any warning fails it.
tidy: build
	@tools/install_deps.sh $(TIDY_DEPS)
	JOBS=$(JOBS) tools/tidy.sh $(BUILD)

# bin/fenview and bin/fenpix, share/fenview/smalthin.fnt, their manual pages and bash
# completions, the licence and the changelog (cmake/install.cmake has the list).
install: build
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix "$(PREFIX)"

# The same with the programs stripped of their symbols and the compiler's notes.
install-strip: build
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix "$(PREFIX)" --strip

# A Debian package of both programs in $(BUILD)/, for /usr: fenview_<version>_<arch>.deb,
# then checked by lintian, which fails on an error (its notes and warnings are shown).
deb: build
	@tools/install_deps.sh $(PACKAGE_DEPS)
	rm -f $(BUILD)/fenview_*.deb
	cd $(BUILD) && cpack -G DEB
	lintian --info --display-info --pedantic --fail-on error $(BUILD)/fenview_*.deb

# Benchmarks in Release: the codecs and readers (medians, with the targets), then
# whole runs against an empty C++ program, and the peak memory of loads and of a
# conversion into a 2 GiB texture file (about 4 GiB free in TMPDIR or BENCH_RUN_DIR).
BUILD_BENCH ?= build-bench
define build_bench
	cmake -S . -B $(BUILD_BENCH) -DCMAKE_BUILD_TYPE=Release -DFENVIEW_BENCH=ON -DBUILD_TESTING=OFF
	cmake --build $(BUILD_BENCH) -j $(JOBS)
endef

bench: bench-deps
	$(build_bench)
	tools/bench_codecs.sh $(BUILD_BENCH)

bench-run: bench-deps
	$(build_bench)
	tools/bench_run.sh $(BUILD_BENCH)
	tools/bench_fenpix.sh $(BUILD_BENCH)
	tools/bench_studio.sh $(BUILD_BENCH)
	tools/bench_memory.sh $(BUILD_BENCH)
	tools/bench_sparse.sh $(BUILD_BENCH)

# Every fuzz target for FUZZ_SECONDS, in parallel; findings land in tests/regress/.
fuzz:
	@tools/install_deps.sh $(BUILD_DEPS) $(FUZZ_DEPS)
	FUZZ_SECONDS=$(FUZZ_SECONDS) FUZZ_CORPUS=$(FUZZ_CORPUS) tools/fuzz.sh $(FUZZ_TARGETS)

clean:
	rm -rf $(BUILD) $(BUILD_SAN) $(BUILD_BENCH) build-fuzz
