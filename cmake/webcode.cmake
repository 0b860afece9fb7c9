# SPDX-FileCopyrightText: 2026 the qav2tuz developers
# SPDX-License-Identifier: MIT
# The code of the WebAssembly module, for the web build and the tests that run its code under
# Node: WebAssembly SIMD, with which the reader's scans look at sixteen bytes at once (src/scan.h),
# and bulk memory, whose memory.copy and memory.fill stand for memcpy and memset; every browser
# that runs the one runs the other. The module is optimised as one at link time, against C and
# C++ libraries of Emscripten's own that are built for full LTO; there are none for the ThinLTO
# that CMake's IPO asks for, so that is not used here.
set(QAV2TUZ_WEB_CODE -msimd128 -mbulk-memory -flto)
add_compile_options(${QAV2TUZ_WEB_CODE})
add_link_options(${QAV2TUZ_WEB_CODE})
