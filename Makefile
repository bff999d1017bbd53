# Vexmoor: the user's entry points.
#   make deps    install the Debian packages of deps.txt that are missing
#   make build   configure and build into build/ (the program is build/vexmoor)
#   make test    deps, build, the whole test suite, then the sanitizer builds' tests:
#                test-asan (the CPU core and its tests under ASan and UBSan, in
#                build-asan/) and test-tsan (everything under ThreadSanitizer, in
#                build-tsan/, and the tests labelled threads: the board's tests and
#                window tests, the CPU's idle tests and the end-to-end cases, each
#                running the program built so)
#   make demo    deps, build, then run the demo game with sound from build/demo
#   make bench   deps, build, then run the benchmarks; LTO=OFF builds and measures a
#                Release without link-time optimisation, in build-nolto/
#   make bench-compare BASE=<commit>
#                the CPU core's benchmark, this tree's core against BASE's, each
#                with and without link-time optimisation, run in turn on one core
#                (BENCH_CORES, default the first this make may use; RUNS rounds,
#                default 5), and the ratios (bench/cpu/compare.py)
#   make fuzz    deps, then build the fuzz targets with clang and run each of
#                FUZZ_TARGETS in turn (default all five: sample_bank, wav_sample,
#                zip_set, state_file, replay_file) for FUZZ_TIME seconds (default 1800) on
#                FUZZ_JOBS workers (default 2), an input over FUZZ_TIMEOUT
#                seconds (2) or FUZZ_RSS_MB of memory (448) a finding
#   make install build, then install under PREFIX (default /usr/local), staged
#                under DESTDIR when that is set
#   make package build, then the Debian package build/vexmoor_<version>_<arch>.deb

LTO        ?= ON
ifeq ($(LTO),OFF)
BUILD      ?= build-nolto
else
BUILD      ?= build
endif
ASAN_BUILD ?= build-asan
TSAN_BUILD ?= build-tsan
FUZZ_BUILD ?= build-fuzz
FUZZ_TIME  ?= 1800
FUZZ_JOBS  ?= 2
FUZZ_TARGETS ?= sample_bank wav_sample zip_set state_file replay_file
# An input that takes longer than this is a hang, in seconds: start-up's audio
# step is to take under one for nine files.
FUZZ_TIMEOUT ?= 2
# The most a reader may hold at once, from the caps of src/shell/files/read_caps.h:
# a bank or archive of 128 MiB, the nine samples decoded (64 MiB) and made into
# the library's (64 MiB), with 64 MiB to spare, and 128 MiB for the sanitizer's
# shadow and its quarantine, which ASAN_OPTIONS holds to 64 MiB. A run that holds
# more is a finding.
FUZZ_RSS_MB ?= 448
RUNS       ?= 5
BENCH_CORES ?=
JOBS       ?= $(shell nproc 2>/dev/null || echo 2)
SUDO       := $(shell [ "$$(id -u)" = 0 ] || echo sudo)
PREFIX     ?= /usr/local
DESTDIR    ?=

.PHONY: all deps build test test-asan test-tsan demo bench bench-compare fuzz install package clean

all: build

deps:
	@missing=$$(grep -v '^#' deps.txt | while read -r p; do \
	    [ -n "$$p" ] || continue; \
	    dpkg-query -W -f='$${Status}' "$$p" 2>/dev/null | grep -q 'install ok installed' || echo "$$p"; \
	  done); \
	if [ -n "$$missing" ]; then \
	  echo "Installing:" $$missing; \
	  $(SUDO) apt-get update -qq && \
	  DEBIAN_FRONTEND=noninteractive $(SUDO) apt-get install -y -qq --no-install-recommends $$missing; \
	fi

build: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release -DVEXMOOR_LTO=$(LTO)
	cmake --build $(BUILD) -j $(JOBS)

test: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)
	$(MAKE) test-asan
	$(MAKE) test-tsan

test-asan: deps
	cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DVEXMOOR_SANITIZE=ON
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	ctest --test-dir $(ASAN_BUILD) --output-on-failure -j $(JOBS)

# Every process of the run writes its race reports into tsan-reports/ (and ends
# with status 66 if it made any): a report from a process that a test killed, or
# whose status it does not judge, still fails the run, and every report is shown.
TSAN_REPORTS = $(abspath $(TSAN_BUILD))/tsan-reports
test-tsan: deps
	cmake -S . -B $(TSAN_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVEXMOOR_SANITIZE=thread
	cmake --build $(TSAN_BUILD) -j $(JOBS)
	rm -rf $(TSAN_REPORTS) && mkdir -p $(TSAN_REPORTS)
	status=0; \
	TSAN_OPTIONS="log_path=$(TSAN_REPORTS)/report second_deadlock_stack=1" \
	  ctest --test-dir $(TSAN_BUILD) -L threads --output-on-failure -j $(JOBS) || status=$$?; \
	if [ -n "$$(ls -A $(TSAN_REPORTS))" ]; then \
	  cat $(TSAN_REPORTS)/*; echo "ThreadSanitizer reported the races above ($(TSAN_REPORTS))"; exit 1; \
	fi; \
	exit $$status

demo: build
	cd $(BUILD)/demo && ../vexmoor 0 s

# The board's window cases need an X display; without one they run in a private
# 1920x1080 Xvfb. The CPU use of the whole program, the interrupt rate the game
# sees, the frame intervals on screen, the time from a key to the picture, the
# time from a sound port's write to the sound and the sound's CPU cost are
# measured in Xvfb servers of their own (the sound's also through a PulseAudio
# server of their own), and so is a minute of the demo recorded, whose replay is
# then checked (--verify, on one core) and rendered (--video) against the clock.
bench: build
	$(BUILD)/bench/cpu/cpu_bench
	$(BUILD)/bench/shell/sample_bank_bench
	LD_PRELOAD=$(abspath $(BUILD))/tests/e2e/evdev_stand_in.so $(BUILD)/bench/shell/pad_latency_bench
	if [ -n "$$DISPLAY" ]; then $(BUILD)/bench/board/board_bench; \
	else XVFB_SCREEN=1920x1080 python3 tests/shell/screen/run_with_xvfb.py 600 $(BUILD)/bench/board/board_bench; fi
	python3 bench/e2e/cpu_use.py $(BUILD)/vexmoor
	python3 bench/e2e/pad_cpu_use.py $(BUILD)/vexmoor
	python3 bench/e2e/interrupt_rate.py $(BUILD)/vexmoor
	python3 bench/e2e/frame_intervals.py $(BUILD)/vexmoor
	python3 bench/e2e/key_to_picture.py $(BUILD)/vexmoor
	python3 bench/e2e/sound_lag.py $(BUILD)/vexmoor
	python3 bench/e2e/sound_cpu.py $(BUILD)/vexmoor
	python3 bench/e2e/run_ahead_latency.py $(BUILD)/vexmoor
	python3 bench/e2e/replay_speed.py $(BUILD)/vexmoor

bench-compare: deps
	@[ -n "$(BASE)" ] || { echo "make bench-compare BASE=<commit>"; exit 2; }
	python3 bench/cpu/compare.py --base "$(BASE)" --runs $(RUNS) --jobs $(JOBS) \
	  $(if $(BENCH_CORES),--cores $(BENCH_CORES))

# Each target's corpus grows in $(FUZZ_BUILD)/corpus/<target> from seeds of our own
# (dat's banks; WAV files and archives that make_sound_seeds.py writes; every kind
# of input the readers refuse, which refused_inputs.py builds; state files that
# make_state_seeds.py writes from the format's description; replays that
# make_replay_seeds.py writes likewise); an input that runs
# past FUZZ_TIMEOUT or holds more than FUZZ_RSS_MB is a finding too; findings go to
# $(FUZZ_BUILD)/findings/<target>/, to be kept in fuzz/saved/<target>/ once fixed,
# where `make test` replays them. The targets' own stderr is closed, should a
# library print; libFuzzer's lines and the sanitizers' reports still come through.
fuzz: deps
	cmake -S fuzz -B $(FUZZ_BUILD) -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(FUZZ_BUILD) -j $(JOBS)
	python3 fuzz/make_seeds.py $(FUZZ_BUILD)/seeds/sample_bank
	python3 fuzz/make_sound_seeds.py $(FUZZ_BUILD)/seeds/wav_sample $(FUZZ_BUILD)/seeds/zip_set
	python3 fuzz/refused_inputs.py seeds $(FUZZ_BUILD)/seeds/wav_sample $(FUZZ_BUILD)/seeds/zip_set \
	  $(FUZZ_BUILD)/seeds/sample_bank
	python3 fuzz/make_state_seeds.py $(FUZZ_BUILD)/seeds/state_file
	python3 fuzz/make_replay_seeds.py $(FUZZ_BUILD)/seeds/replay_file
	set -e; for target in $(FUZZ_TARGETS); do \
	  mkdir -p $(FUZZ_BUILD)/corpus/$$target $(FUZZ_BUILD)/findings/$$target fuzz/saved/$$target; \
	  (cd $(FUZZ_BUILD) && ASAN_OPTIONS=quarantine_size_mb=64 ./$${target}_fuzz -jobs=$(FUZZ_JOBS) \
	    -workers=$(FUZZ_JOBS) -max_total_time=$(FUZZ_TIME) -timeout=$(FUZZ_TIMEOUT) -rss_limit_mb=$(FUZZ_RSS_MB) \
	    -artifact_prefix=findings/$$target/ -print_final_stats=1 -close_fd_mask=2 \
	    corpus/$$target seeds/$$target $(CURDIR)/fuzz/saved/$$target); \
	done

install: build
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix "$(PREFIX)"

package: build
	cmake --build $(BUILD) --target package

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(TSAN_BUILD) $(FUZZ_BUILD) build-nolto build-compare
