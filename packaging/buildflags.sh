# SPDX-FileCopyrightText: 2026 the qav2tuz developers
# SPDX-License-Identifier: MIT
# shellcheck shell=sh
# Sourced by the scripts that build what is shipped (packaging/build-debs.sh, packaging/release.sh):
# the compiler's flags with which the distribution builds its own packages, from dpkg-buildflags
# (Debian: dpkg-dev), hardening on: the stack protector, fortified functions, full RELRO with
# BIND_NOW (PIE is the compiler's default). CMake reads them from the environment when it first
# configures a build folder; it reads no CPPFLAGS, so the preprocessor's flags go in front of the
# compilers' own.
eval "$(DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --export=sh)"
export CFLAGS="$CPPFLAGS $CFLAGS" CXXFLAGS="$CPPFLAGS $CXXFLAGS" LDFLAGS
