# SPDX-FileCopyrightText: 2026 the qav2tuz developers
# SPDX-License-Identifier: MIT
# QAV2TUZ_RUNTIME_DEPENDS: what the -dev package depends on so that the static library links as
# its documented link line says, with the C++ runtime that the C++ compiler would have added
# (QAV2TUZ_RUNTIME, as -lstdc++ -lm): ", PACKAGE" for each Debian package that holds one of those
# link names where this compiler finds it. Empty where dpkg does not know the files, and for Windows.
set(QAV2TUZ_RUNTIME_DEPENDS "")
find_program(QAV2TUZ_DPKG_QUERY dpkg-query)
if(QAV2TUZ_DPKG_QUERY AND NOT WIN32)
  set(packages "")
  foreach(library IN LISTS QAV2TUZ_RUNTIME)
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=lib${library}.so OUTPUT_VARIABLE file
      OUTPUT_STRIP_TRAILING_WHITESPACE)
    # The real folder, as dpkg knows it (/lib is /usr/lib on a merged system), but the link name
    # itself, not the library it leads to: the link name belongs to the development package.
    get_filename_component(folder "${file}" DIRECTORY)
    get_filename_component(folder "${folder}" REALPATH)
    get_filename_component(file "${file}" NAME)
    set(file "${folder}/${file}")
    execute_process(COMMAND ${QAV2TUZ_DPKG_QUERY} -S "${file}" OUTPUT_VARIABLE owner RESULT_VARIABLE status
      ERROR_QUIET)
    if(status EQUAL 0 AND owner MATCHES "^([^:, ]+)")
      list(APPEND packages ${CMAKE_MATCH_1})
    else()
      message(STATUS "No Debian package holds ${file}: the -dev package does not depend on it")
    endif()
  endforeach()
  list(REMOVE_DUPLICATES packages)
  foreach(package IN LISTS packages)
    string(APPEND QAV2TUZ_RUNTIME_DEPENDS ", ${package}")
  endforeach()
endif()
