# SPDX-FileCopyrightText: 2026 the qav2tuz developers
# SPDX-License-Identifier: MIT
# Run at build time (cmake -P): the copy of a document that is installed, with the release in its
# header. The version is stated once, in the public header (CMake's project version), and the
# release's date once, in the first entry of packaging/changelog; the files in the tree name
# neither.
#   cmake -DKIND=manpage -DVERSION=X.Y.Z -DCHANGELOG=FILE -DSOURCE=FILE -DOUTPUT=FILE -P release-stamp.cmake
#     the manual page: the date and the source of its .TH line, left empty in the tree, become the
#     changelog's date as YYYY-MM-DD and "qav2tuz X.Y.Z", which the page's footer shows
#   cmake -DKIND=elisp -DVERSION=X.Y.Z -DSOURCE=FILE -DOUTPUT=FILE -P release-stamp.cmake
#     the Emacs file: a "Version:" line after its "Author:" line, as package.el reads it
foreach(name KIND VERSION SOURCE OUTPUT)
  if(NOT DEFINED ${name})
    message(FATAL_ERROR "release-stamp.cmake: -D${name}= is missing")
  endif()
endforeach()
file(READ "${SOURCE}" text)

if(KIND STREQUAL "manpage")
  # The date of the changelog's first entry: its trailer line, " -- NAME <MAIL>  Sat, 26 Dec 2026 ...".
  file(READ "${CHANGELOG}" changelog)
  if(NOT changelog MATCHES "\n -- [^\n]*  [A-Z][a-z][a-z], ([0-9]+) ([A-Z][a-z][a-z]) ([0-9][0-9][0-9][0-9]) ")
    message(FATAL_ERROR "${CHANGELOG}: no trailer line with a date in its first entry")
  endif()
  set(day ${CMAKE_MATCH_1})
  set(year ${CMAKE_MATCH_3})
  set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
  list(FIND months ${CMAKE_MATCH_2} month)
  if(month LESS 0)
    message(FATAL_ERROR "${CHANGELOG}: '${CMAKE_MATCH_2}' is no month")
  endif()
  math(EXPR month "${month} + 1")
  foreach(part day month)
    string(LENGTH "${${part}}" digits)
    if(digits EQUAL 1)
      set(${part} "0${${part}}")
    endif()
  endforeach()
  set(pattern "\n\\.TH ([^ \n]+) ([^ \n]+) \"\" ([^ \n]+) ")
  if(NOT text MATCHES "${pattern}")
    message(FATAL_ERROR "${SOURCE}: no .TH line with an empty date, as in .TH NAME SECTION \"\" qav2tuz \"MANUAL\"")
  endif()
  string(REGEX REPLACE "${pattern}" "\n.TH \\1 \\2 ${year}-${month}-${day} \"\\3 ${VERSION}\" " text "${text}")
elseif(KIND STREQUAL "elisp")
  set(pattern "\n(;; Author: [^\n]*\n)")
  if(NOT text MATCHES "${pattern}")
    message(FATAL_ERROR "${SOURCE}: no \";; Author:\" line to put the version after")
  endif()
  string(REGEX REPLACE "${pattern}" "\n\\1;; Version: ${VERSION}\n" text "${text}")
else()
  message(FATAL_ERROR "release-stamp.cmake: unknown KIND '${KIND}' (manpage or elisp)")
endif()
file(WRITE "${OUTPUT}" "${text}")
