# SPDX-FileCopyrightText: 2026 the qav2tuz developers
# SPDX-License-Identifier: MIT
# The toolchain of the web build: Emscripten's own, found beside the em++ on the PATH (or under
# EMSCRIPTEN_ROOT), with NODE_PATH set for the node that em++ runs to optimise the module, so that
# it finds the acorn parser of the system's Node modules.
if(DEFINED ENV{EMSCRIPTEN_ROOT})
  set(QAV2TUZ_EMSCRIPTEN_ROOT "$ENV{EMSCRIPTEN_ROOT}")
else()
  find_program(QAV2TUZ_EMXX em++)
  if(NOT QAV2TUZ_EMXX)
    message(FATAL_ERROR "the web build needs Emscripten's em++ on the PATH (Debian: apt install emscripten)")
  endif()
  get_filename_component(QAV2TUZ_EMXX_REAL "${QAV2TUZ_EMXX}" REALPATH)
  get_filename_component(QAV2TUZ_EMSCRIPTEN_ROOT "${QAV2TUZ_EMXX_REAL}" DIRECTORY)
endif()
include("${QAV2TUZ_EMSCRIPTEN_ROOT}/cmake/Modules/Platform/Emscripten.cmake")

if(DEFINED ENV{NODE_PATH})
  set(QAV2TUZ_NODE_PATH "$ENV{NODE_PATH}")
else()
  foreach(dir /usr/share/nodejs /usr/lib/nodejs /usr/local/lib/node_modules)
    if(NOT QAV2TUZ_NODE_PATH AND EXISTS "${dir}/acorn/package.json")
      set(QAV2TUZ_NODE_PATH "${dir}")
    endif()
  endforeach()
endif()
if(QAV2TUZ_NODE_PATH)
  set(CMAKE_CXX_LINKER_LAUNCHER "${CMAKE_COMMAND};-E;env;NODE_PATH=${QAV2TUZ_NODE_PATH}")
endif()
