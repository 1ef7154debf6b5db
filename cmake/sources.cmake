# Every target's sources and every test program, by name. The top-level build and the Windows
# cross build (windows/CMakeLists.txt) both include this file, so a new unit is added here once.
# Set QUORVEL_ROOT to the repository's root before including it.
#
# Which list a file belongs to is the whole rule for what may include Qt: the core lists and the
# plain tests never do; only QUORVEL_UI_SOURCES and the Qt tests may.

if(NOT QUORVEL_ROOT)
  message(FATAL_ERROR "Set QUORVEL_ROOT before including sources.cmake")
endif()

# --- quorvel_core: no Qt, no system sound API -------------------------------------------------
# The block path, the rules around it and the pluck measurement on it: no threads, no capture.
# The web build (web/) compiles these alone for WebAssembly.
set(QUORVEL_BLOCK_SOURCES
  src/support/conversions.cpp
  src/support/portable_math.cpp
  src/dsp/fft.cpp
  src/dsp/fft_paths.cpp
  src/dsp/fft_twiddles.cpp
  src/dsp/fft_work_area.cpp
  src/dsp/level_spectrum.cpp
  src/dsp/peak_estimate.cpp
  src/dsp/trace_memory.cpp
  src/plot/canvas.cpp
  src/plot/spectrum_plot.cpp
  src/presets/belt_presets.cpp
  src/presets/belt_advice.cpp
  src/presets/belt_tension.cpp
  src/audio/block_path.cpp
  src/audio/block_stream.cpp
  src/pluck/pluck_meter.cpp
  src/pluck/pluck_series.cpp
)
set(QUORVEL_CORE_SOURCES
  ${QUORVEL_BLOCK_SOURCES}
  src/audio/capture_module.cpp
  src/platform/global_memory.cpp
  src/platform/wave_in.cpp
  src/platform/winmm_backend.cpp
)
# The system's backend, one per platform: each defines the default the wave input layer opens.
set(QUORVEL_LINUX_BACKEND_SOURCES
  src/platform/portaudio_backend.cpp
  src/platform/portaudio_api.cpp
  src/platform/pa_thread.cpp
)
set(QUORVEL_WINDOWS_BACKEND_SOURCES
  src/platform/win32/system_backend.cpp
  src/platform/win32/winmm_api.cpp
)

# --- quorvel_test_support: the tests' and benchmarks' stand-ins, never in an installed program ---
# The scripted backend: deterministic devices and signals, any wave input call made to fail.
set(QUORVEL_TEST_SUPPORT_SOURCES src/platform/scripted_backend.cpp)
# A fake PortAudio library (any call made to hang or fail, streams that end by themselves), for the
# PortAudio backend's own tests.
set(QUORVEL_LINUX_TEST_SUPPORT_SOURCES src/platform/fake_portaudio.cpp)

# --- quorvel_ui: the Qt stand-ins and the window ------------------------------------------------
# Headers with Q_OBJECT are listed so that moc sees them.
set(QUORVEL_UI_SOURCES
  src/ui/controls.cpp src/ui/controls.h
  src/ui/timer.cpp src/ui/timer.h
  src/ui/picture_box.cpp src/ui/picture_box.h
  src/ui/message_box.cpp src/ui/message_box.h
  src/ui/launcher.cpp src/ui/launcher.h
  src/app/main_window.cpp src/app/main_window.h
)
set(QUORVEL_APP_MAIN src/app/main.cpp)

# --- quorvel_resample: a stream from any rate to the reading rate (libsoxr, cmake/soxr.cmake) ------
# quorvel-measure's recordings and the web page's microphone, natively and as WebAssembly.
set(QUORVEL_RESAMPLE_SOURCES src/audio/resampler.cpp)

# --- quorvel-measure: a recording through the block path -----------------------------------------
set(QUORVEL_MEASURE_SOURCES
  src/measure/measure.cpp
  src/measure/sound_source.cpp
)
set(QUORVEL_MEASURE_MAIN src/measure/main.cpp)

# --- the web page's engine: the block path behind a small C interface for JavaScript -------------
# The engine builds natively too (its tests, the comparison with the WebAssembly build); the
# interface unit only for WebAssembly (web/CMakeLists.txt).
set(QUORVEL_WEB_ENGINE_SOURCES web/core/engine.cpp)
set(QUORVEL_WEB_MODULE_SOURCES web/core/engine_api.cpp)

# --- tests: one program per file ----------------------------------------------------------------
# Plain C++ tests of the core: also built and run for Windows. The block sources' own tests are
# also built for WebAssembly and run under node.
set(QUORVEL_BLOCK_TESTS
  tests/support/conversions_test.cpp
  tests/support/portable_math_test.cpp
  tests/dsp/fft_test.cpp
  tests/dsp/level_spectrum_test.cpp
  tests/dsp/peak_estimate_test.cpp
  tests/dsp/trace_memory_test.cpp
  tests/plot/grid_test.cpp
  tests/plot/plot_traces_test.cpp
  tests/plot/scale_traces_test.cpp
  tests/presets/belt_presets_test.cpp
  tests/presets/belt_advice_test.cpp
  tests/presets/belt_tension_test.cpp
  tests/audio/block_path_test.cpp
  tests/audio/block_stream_test.cpp
  tests/pluck/pluck_meter_test.cpp
  tests/pluck/pluck_series_test.cpp
  tests/sound/test_signals_test.cpp
)
set(QUORVEL_PLAIN_TESTS
  ${QUORVEL_BLOCK_TESTS}
  tests/audio/capture_module_test.cpp
  tests/platform/wave_in_test.cpp
  tests/platform/winmm_backend_test.cpp
  tests/sound/continuity_test.cpp
  tests/sound/window_sounds_test.cpp
)
# Plain C++ tests of the PortAudio backend and its call thread, against the fake PortAudio: no
# sound server, but the POSIX build only (the Windows build has no PortAudio).
set(QUORVEL_LINUX_PLAIN_TESTS
  tests/platform/pa_thread_test.cpp
  tests/platform/portaudio_backend_test.cpp
)
# Tests of the web page's engine: natively, and as WebAssembly under node.
set(QUORVEL_WEB_TESTS tests/web/engine_test.cpp)
# Prints the engine's readings of the generated signals; the WebAssembly module must print the same.
set(QUORVEL_WEB_TABLE_MAIN tests/web/block_table.cpp)
# Writes the test sounds as WAV files for the checks that play a file: the page's tests, the window
# under Xvfb.
set(QUORVEL_TEST_SOUNDS_MAIN tests/sound/test_sounds.cpp)
# Tests of quorvel-measure: they read and write recordings (libsndfile) and run the program.
set(QUORVEL_MEASURE_TESTS tests/measure/measure_test.cpp tests/audio/resampler_threads_test.cpp)
# Tests of the Qt stand-ins and the window, on the offscreen platform.
set(QUORVEL_QT_TESTS
  tests/ui/controls_test.cpp
  tests/ui/timer_test.cpp
  tests/ui/launcher_test.cpp
  tests/ui/message_box_test.cpp
  tests/ui/picture_box_test.cpp
  tests/app/captions_fit_test.cpp
  tests/app/measure_window_test.cpp
  tests/app/presets_window_test.cpp
  tests/app/run_control_test.cpp
  tests/app/spectrum_window_test.cpp
  tests/app/utility_buttons_test.cpp
  tests/app/window_layout_test.cpp
  tests/app/scaled_plot_test.cpp
  tests/app/audio_fault_test.cpp
  tests/app/hostile_text_test.cpp
  tests/app/soak_test.cpp
)
# Real sound and the real window: they need a sound server (ctest -L e2e).
set(QUORVEL_E2E_TESTS
  tests/e2e/window_sound_test.cpp
  tests/e2e/server_fault_test.cpp
)
# Real sound through the capture layer alone: no Qt, so ThreadSanitizer (which Qt is not built
# with) can run them too.
set(QUORVEL_E2E_PLAIN_TESTS
  tests/e2e/audio_portaudio_test.cpp
  tests/e2e/stuck_start_test.cpp
)

foreach(_list QUORVEL_BLOCK_SOURCES QUORVEL_CORE_SOURCES QUORVEL_LINUX_BACKEND_SOURCES
        QUORVEL_WINDOWS_BACKEND_SOURCES QUORVEL_TEST_SUPPORT_SOURCES
        QUORVEL_LINUX_TEST_SUPPORT_SOURCES QUORVEL_UI_SOURCES QUORVEL_APP_MAIN
        QUORVEL_RESAMPLE_SOURCES QUORVEL_MEASURE_SOURCES QUORVEL_MEASURE_MAIN QUORVEL_BLOCK_TESTS QUORVEL_PLAIN_TESTS
        QUORVEL_LINUX_PLAIN_TESTS QUORVEL_MEASURE_TESTS QUORVEL_QT_TESTS QUORVEL_E2E_TESTS
        QUORVEL_E2E_PLAIN_TESTS QUORVEL_WEB_ENGINE_SOURCES QUORVEL_WEB_MODULE_SOURCES
        QUORVEL_WEB_TESTS QUORVEL_WEB_TABLE_MAIN QUORVEL_TEST_SOUNDS_MAIN)
  list(TRANSFORM ${_list} PREPEND "${QUORVEL_ROOT}/")
endforeach()
