# libsoxr built from Debian's source (scripts/install-deps fetches it) as the static library
# `quorvel_soxr`: the same files and switches for quorvel-measure (g++) and for the web page's core
# (emscripten). Only its plain C engines are compiled (no SIMD, no OpenMP, no FFmpeg FFT), no fused
# multiply-add is allowed and the C library's float functions are kept out (below), so the two
# builds resample with the same arithmetic: the same bits (tests/web/wasm_matches_native.test.mjs).
# Set QUORVEL_ROOT before including it.

set(QUORVEL_SOXR_SOURCE /usr/local/src/quorvel/libsoxr CACHE PATH
    "libsoxr's unpacked source (scripts/install-deps puts it there)")
if(NOT EXISTS ${QUORVEL_SOXR_SOURCE}/src/soxr.h)
  message(FATAL_ERROR "No libsoxr source in ${QUORVEL_SOXR_SOURCE}: run scripts/install-deps")
endif()
enable_language(C)

# soxr-config.h: single (cr32) and double precision (cr64) engines, both scalar.
set(AVCODEC_FOUND 0)
set(AVUTIL_FOUND 0)
set(WITH_PFFFT 0)
set(HAVE_FENV_H 1)
set(HAVE_STDBOOL_H 1)
set(HAVE_STDINT_H 1)
set(HAVE_LRINT 1)
set(HAVE_BIGENDIAN 0)
set(WITH_CR32 1)
set(WITH_CR32S 0)
set(WITH_CR64 1)
set(WITH_CR64S 0)
set(WITH_VR32 0)
set(WITH_HI_PREC_CLOCK 0)
set(WITH_FLOAT_STD_PREC_CLOCK 0)
set(WITH_DEV_TRACE 0)
configure_file(${QUORVEL_SOXR_SOURCE}/soxr-config.h.in ${CMAKE_BINARY_DIR}/soxr/soxr-config.h)

set(_soxr ${QUORVEL_SOXR_SOURCE}/src)
add_library(quorvel_soxr STATIC
  ${_soxr}/soxr.c ${_soxr}/data-io.c ${_soxr}/dbesi0.c ${_soxr}/filter.c ${_soxr}/fft4g64.c
  ${_soxr}/cr.c ${_soxr}/cr32.c ${_soxr}/fft4g32.c ${_soxr}/cr64.c)
# Strict C99: libsoxr then makes its single-precision FFT's twiddles with the double sin, cos and
# atan rounded to float (math-wrap.h) instead of sinf, cosf and atanf, which glibc and emscripten's
# musl round differently (their last bits moved every output sample); the double functions agree
# on every value the converter asks of them, so both builds give the same bits.
set_target_properties(quorvel_soxr PROPERTIES C_STANDARD 99 C_STANDARD_REQUIRED ON
                                              C_EXTENSIONS OFF POSITION_INDEPENDENT_CODE ON)
target_compile_definitions(quorvel_soxr PRIVATE SOXR_LIB)
# Its own code: its warnings are not ours to mend.
target_compile_options(quorvel_soxr PRIVATE -O3 -ffp-contract=off -w)
# Users see soxr.h alone: its source folder also holds a samplerate.h (libsoxr's libsamplerate
# look-alike) that would hide libsamplerate's own from the benchmarks.
configure_file(${_soxr}/soxr.h ${CMAKE_BINARY_DIR}/soxr/include/soxr.h COPYONLY)
target_include_directories(quorvel_soxr PRIVATE ${CMAKE_BINARY_DIR}/soxr ${_soxr})
target_include_directories(quorvel_soxr SYSTEM PUBLIC ${CMAKE_BINARY_DIR}/soxr/include)
if(NOT EMSCRIPTEN)
  target_link_libraries(quorvel_soxr PUBLIC m)
endif()
