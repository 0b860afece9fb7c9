# SPDX-FileCopyrightText: 2026 the qav2tuz developers
# SPDX-License-Identifier: MIT
# Run by CPack after it has made the Debian packages: what CPack cannot be told about the control
# archives of the library's packages. Each package is unpacked, mended and packed again.
#  - "Multi-Arch: same", so that one of each architecture can be installed side by side.
#  - No maintainer scripts that only run ldconfig, which CPack writes for a shared library in the
#    system's folders: the package's ldconfig trigger does that, and a postrm would keep a removed
#    package in the "config-files" state until it is purged.
foreach(deb IN LISTS CPACK_PACKAGE_FILES)
  get_filename_component(name "${deb}" NAME)
  if(NOT name MATCHES "^libqav2tuz")
    continue()
  endif()
  set(tree "${CPACK_TOPLEVEL_DIRECTORY}/mended/${name}")
  file(REMOVE_RECURSE "${tree}")
  file(MAKE_DIRECTORY "${CPACK_TOPLEVEL_DIRECTORY}/mended")
  execute_process(COMMAND dpkg-deb -R "${deb}" "${tree}" COMMAND_ERROR_IS_FATAL ANY)
  file(READ "${tree}/DEBIAN/control" control)
  if(NOT control MATCHES "\nMulti-Arch:")
    string(REGEX REPLACE "\n(Section: [^\n]*)\n" "\n\\1\nMulti-Arch: same\n" control "${control}")
    file(WRITE "${tree}/DEBIAN/control" "${control}")
  endif()
  foreach(script postinst postrm)
    if(EXISTS "${tree}/DEBIAN/${script}")
      file(READ "${tree}/DEBIAN/${script}" text)
      # What is left without the shell's frame and the ldconfig calls.
      string(REGEX REPLACE "#![^\n]*\n|set -e\n|if \\[ \"\\$1\" = \"[a-z]+\" \\]; then\n|[ \t]*ldconfig\n|fi\n|[ \t\n]" ""
        rest "${text}\n")
      if(rest STREQUAL "")
        file(REMOVE "${tree}/DEBIAN/${script}")
      endif()
    endif()
  endforeach()
  execute_process(COMMAND dpkg-deb --root-owner-group -Zxz -b "${tree}" "${deb}" OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
  file(REMOVE_RECURSE "${tree}")
endforeach()
