# The commands of the README. `deps` is the one place that names the system packages.
SHELL := /bin/bash

PACKAGES := \
	build-essential cmake ninja-build pkg-config \
	libsdl2-dev libxi-dev \
	libvulkan-dev mesa-vulkan-drivers glslang-tools \
	libegl-dev libgles-dev libgl-dev libegl-mesa0 libgl1-mesa-dri \
	librust-blake3-dev libssl-dev libsodium-dev \
	libqrencode-dev libzxing-dev libpng-dev libcairo2-dev \
	libharfbuzz-dev libfreetype-dev libfontconfig-dev libicu-dev \
	fonts-inter fonts-dejavu-core fonts-liberation2 fonts-noto-color-emoji \
	nlohmann-json3-dev \
	clang libclang-rt-14-dev \
	libgtest-dev libgmock-dev libbenchmark-dev \
	xvfb xdotool xclip zbar-tools tesseract-ocr \
	libdbus-1-dev dbus-daemon at-spi2-core python3-pyatspi

# Tests run with the sanitizers; the program and the benchmarks run optimised.
TEST_DIR := build
RELEASE_DIR := build-release
TSAN_DIR := build-tsan
JOBS ?= $(shell nproc)
SUDO := $(shell [ "$$(id -u)" = 0 ] || echo sudo)

.PHONY: deps build build-release run test fuzz tsan ci bench clean

deps:
	@missing=$$(for p in $(PACKAGES); do \
		dpkg-query -W -f='$${Status}\n' $$p 2>/dev/null | grep -q '^install ok installed' || echo $$p; \
	done); \
	if [ -n "$$missing" ]; then \
		echo "instalando:" $$missing; \
		$(SUDO) env DEBIAN_FRONTEND=noninteractive apt-get update -qq && \
		$(SUDO) env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends $$missing; \
	fi

# The sanitizer build holds what its tests run; the benchmarks only run optimised (`bench`).
$(TEST_DIR)/build.ninja:
	cmake -S . -B $(TEST_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVELMORA_SANITIZE=ON \
		-DVELMORA_WERROR=ON -DVELMORA_BENCH=OFF

$(RELEASE_DIR)/build.ninja:
	cmake -S . -B $(RELEASE_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELMORA_SANITIZE=OFF \
		-DVELMORA_TESTS=OFF

build: deps $(TEST_DIR)/build.ninja
	cmake --build $(TEST_DIR) -j $(JOBS)

build-release: deps $(RELEASE_DIR)/build.ninja
	cmake --build $(RELEASE_DIR) -j $(JOBS)

test: build
	cd $(TEST_DIR) && ctest --output-on-failure --timeout 600 -j $(JOBS)

# Coverage-guided fuzzing of every reader of outside input, 5 minutes for all harnesses.
fuzz: deps
	fuzz/correr

# The tests that run threads against each other (actions under load, background tasks, the
# event loop's wake-ups, the configuration watcher), under ThreadSanitizer. ASLR is turned off
# for them: ThreadSanitizer cannot map its shadow memory under some kernels' layouts.
TSAN_PRUEBAS := \
	02_kelvat/velmora/velmora-app-orvane/velmora_app_orvane_tests:ModeloCamino.TresMiembrosALaVezNoPierdenNada:ModeloCarga.RecibosIgualesALosDelLibroEnTodosLosTamanos \
	02_kelvat/velmora/velmora-store/velmora_store_tests:Seguridad.LectorNuncaVeUnArchivoAMedias \
	02_kelvat/orvane/orvane-ui/orvane_ui_tests:Tasks.* \
	platform/window/platform_window_tests:Loop.WakeFromAnotherThread* \
	platform/vector/platform_vector_tests:WorkerPool.*:PathJobs.* \
	platform/crypto/platform_crypto_tests:Ed25519Cache.ThreadsShareIt \
	shared/ziren-config/ziren_config_watcher_tests:*

# The benchmarks are compiled here too, where their libraries are built already, so that CI
# keeps them compiling; they run only optimised, with `make bench`.
$(TSAN_DIR)/build.ninja:
	cmake -S . -B $(TSAN_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVELMORA_TSAN=ON \
		-DVELMORA_WERROR=ON -DVELMORA_BENCH=ON

tsan: deps $(TSAN_DIR)/build.ninja
	cmake --build $(TSAN_DIR) -j $(JOBS) --target velmora_bench_todo \
		$(foreach p,$(TSAN_PRUEBAS),$(notdir $(firstword $(subst :, ,$(p)))))
	@set -ef; for p in $(TSAN_PRUEBAS); do \
		bin=$${p%%:*}; filtro=$${p#*:}; echo "tsan: $$bin $$filtro"; \
		( cd $(TSAN_DIR)/$$(dirname $$bin) && \
		  TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" timeout 300 \
		  setarch "$$(uname -m)" -R ./$$(basename $$bin) --gtest_filter="$$filtro" --gtest_brief=1 ); \
	done

# What CI runs: the sanitized tests, the fuzzers and the ThreadSanitizer build.
ci: test fuzz tsan

bench: build-release
	@# Each benchmark prints its medians and the ratio it must keep.
	@# Every benchmark runs; the command fails at the end if any of them missed its target.
	@failed=""; for b in $(RELEASE_DIR)/bench/bench_*; do \
		[ -x "$$b" ] || continue; "$$b" || failed="$$failed $${b##*/}"; done; \
		if [ -n "$$failed" ]; then echo "fuera de objetivo:$$failed"; exit 1; fi

# Without VELMORA_HOME the window opens on a sample community written once under the build tree.
run: build-release
	@bin=$(RELEASE_DIR)/02_kelvat/velmora/velmora_app/velmora; \
	if [ ! -x "$$bin" ]; then echo "la aplicación aún no está construida"; exit 1; fi; \
	if [ -n "$$VELMORA_HOME" ]; then exec "$$bin"; fi; \
	muestra=$(RELEASE_DIR)/muestra; \
	if [ ! -e "$$muestra/constitucion.acta" ]; then \
		$(RELEASE_DIR)/tools/velmora_muestra/velmora_muestra "$$muestra" || exit 1; \
	fi; \
	VELMORA_HOME="$$(realpath "$$muestra")" exec "$$bin"

clean:
	rm -rf $(TEST_DIR) $(RELEASE_DIR) $(TSAN_DIR) build-fuzz
