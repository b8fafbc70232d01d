# make run            install what is missing, build, start the player with its default skin
# make run FILE=x     ... and open x (a path or an address)
# make test           install, build and run every test (GUI tests each on a private Xvfb), then the suite
#                     again built with the address and undefined-behaviour sanitizers
# make test-sanitize  only the sanitizer run
# make fuzz           run each fuzz target for FUZZ_SECONDS (60) from its seeds; make fuzz-check
#                     runs each briefly (part of make test)
# make bench          build and run the benchmarks
# make skin-art       redraw the default skins from tools/skinart
# make format         format the sources; make format-check checks them

BUILD ?= build
WERROR ?= OFF
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?= -DCMAKE_BUILD_TYPE=RelWithDebInfo

.PHONY: all deps configure build run test test-sanitize fuzz fuzz-build fuzz-check fuzz-run bench \
	skin-art format format-check clean

all: build

deps:
	@sh tools/install-deps.sh

configure: deps
	cmake -S . -B $(BUILD) $(CMAKE_FLAGS) -DMARVOLIN_WERROR=$(WERROR)

build: configure
	cmake --build $(BUILD) -j $(JOBS)

run: build
	$(BUILD)/marvolin $(if $(FILE),-- "$(FILE)")

test: build format-check
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS) --timeout 600
	$(MAKE) --no-print-directory test-sanitize
	$(MAKE) --no-print-directory fuzz-check

# The suite again, built with the address and undefined-behaviour sanitizers; any report fails.
# Left out: the tests whose subject is timing on the real sound server, which a sanitized build
# is too slow to judge, and the player on Wayland, whose platform plug-in leaves its
# compositor objects (libwayland-client's, and a plug-in module it unloads) to the process's end.
SAN_BUILD ?= build-sanitize
SAN_SKIP ?= tst_dvdsound|tst_mediasound|tst_lipsync|tst_wayland
test-sanitize: deps
	cmake -S . -B $(SAN_BUILD) $(CMAKE_FLAGS) -DMARVOLIN_WERROR=$(WERROR) -DMARVOLIN_SANITIZE=ON
	cmake --build $(SAN_BUILD) -j $(JOBS)
	cd $(SAN_BUILD) && \
		ASAN_OPTIONS=detect_leaks=1:quarantine_size_mb=32:detect_stack_use_after_return=0 \
		LSAN_OPTIONS=suppressions=$(CURDIR)/tests/sanitize/lsan.supp \
		UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
		sh $(CURDIR)/tests/sanitize/ctest-or-tracer-retry.sh --output-on-failure -j $(JOBS) \
			--timeout 900 -E '$(SAN_SKIP)'

# The fuzz targets (tests/fuzz): built with clang and libFuzzer in their own folder. Each runs
# from a copy of its committed seeds, so the seeds stay as committed; a crash leaves its input
# in $(FUZZ_BUILD)/findings/.
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 60
FUZZ_CHECK_SECONDS ?= 15
FUZZ_TARGETS = fuzz_m3u fuzz_skin fuzz_dvdtext fuzz_bookmark fuzz_mimeapps fuzz_dvdwire
fuzz-build: deps
	CC=clang CXX=clang++ cmake -S . -B $(FUZZ_BUILD) $(CMAKE_FLAGS) -DMARVOLIN_WERROR=$(WERROR) \
		-DMARVOLIN_FUZZ=ON -DMARVOLIN_BUILD_TESTS=OFF
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target $(FUZZ_TARGETS)
fuzz: fuzz-build
	$(MAKE) --no-print-directory fuzz-run SECONDS=$(FUZZ_SECONDS)
fuzz-check: fuzz-build
	$(MAKE) --no-print-directory fuzz-run SECONDS=$(FUZZ_CHECK_SECONDS)
fuzz-run:
	@mkdir -p $(FUZZ_BUILD)/findings
	@set -e; for t in $(FUZZ_TARGETS); do \
		rm -rf $(FUZZ_BUILD)/corpus/$$t; mkdir -p $(FUZZ_BUILD)/corpus/$$t; \
		cp tests/fuzz/corpus/$$t/* $(FUZZ_BUILD)/corpus/$$t/; \
		echo "fuzz: $$t for $(SECONDS) s"; \
		if ! QT_QPA_PLATFORM=offscreen ASAN_OPTIONS=detect_leaks=0 \
			$(FUZZ_BUILD)/$$t -max_total_time=$(SECONDS) -timeout=10 -rss_limit_mb=2048 \
			-artifact_prefix=$(FUZZ_BUILD)/findings/$$t- -print_final_stats=1 \
			$(FUZZ_BUILD)/corpus/$$t > $(FUZZ_BUILD)/$$t.log 2>&1; then \
			tail -n 60 $(FUZZ_BUILD)/$$t.log; exit 1; \
		fi; \
		grep -E "stat::number_of_executed_units|stat::peak_rss_mb" $(FUZZ_BUILD)/$$t.log; \
	done

# The benchmarks have their own build folder, so that they never change how build/ is set up.
BENCH_BUILD ?= build-bench
bench:
	@sh tools/install-deps.sh --bench
	cmake -S . -B $(BENCH_BUILD) $(CMAKE_FLAGS) -DMARVOLIN_BUILD_BENCH=ON
	cmake --build $(BENCH_BUILD) -j $(JOBS)
	cd $(BENCH_BUILD) && QT_QPA_PLATFORM=offscreen cmake --build . --target run-bench

# Redraws the default skins into skin/ and the icon into res/ (the result is committed).
skin-art: configure
	cmake --build $(BUILD) --target marvolin_skinart
	QT_QPA_PLATFORM=offscreen $(BUILD)/marvolin_skinart skin res/marvolin.png

format:
	find src tests bench tools -name '*.cpp' -o -name '*.h' | xargs -r clang-format -i

format-check:
	find src tests bench tools -name '*.cpp' -o -name '*.h' | xargs -r clang-format --dry-run --Werror

clean:
	rm -rf $(BUILD) $(SAN_BUILD) $(FUZZ_BUILD) $(BENCH_BUILD)
