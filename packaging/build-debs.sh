#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 the qav2tuz developers
# SPDX-License-Identifier: MIT
# Builds the Debian packages as the distribution builds its own: with the flags of dpkg-buildflags
# (packaging/buildflags.sh), optimised, installed under /usr, and with no run path in the command,
# as Debian's policy asks (the library lies in the system's folders). The packages land in
# BUILD-DIR (build-pkg by default).
# Usage: packaging/build-debs.sh [BUILD-DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-pkg}
. packaging/buildflags.sh
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DCMAKE_INSTALL_PREFIX=/usr \
  -DCMAKE_SKIP_INSTALL_RPATH=ON >/dev/null
cmake --build "$build" -j"$(nproc)"
(cd "$build" && rm -f ./*.deb && cpack -G DEB >/dev/null)
ls "$build"/*.deb
