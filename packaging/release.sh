#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 the qav2tuz developers
# SPDX-License-Identifier: MIT
# Makes the release's archives in OUTDIR, each named with the version that the public header
# states, whose entry must head packaging/changelog:
#   qav2tuz-VERSION.tar.gz               the source: git archive of HEAD, in qav2tuz-VERSION/
#   qav2tuz-VERSION-linux-ARCH.tar.gz    the command, its shared library, the manual page, the
#                                        editors' files, the docs, the examples and the licence, as
#                                        the install lays them out (bin/ lib/ share/), which runs
#                                        from wherever it is unpacked; built in build-release/
#   qav2tuz-VERSION-windows-x86_64.zip   qav2tuz.exe (static), the licence, the docs, the manual page
#                                        as HTML and the examples, the text with CR LF line ends;
#                                        built in build-win/, the README's Windows build folder
#   qav2tuz-VERSION-1.ARCH.rpm           rpmbuild's package from the source tarball (under /usr)
#   SHA256SUMS                           their checksums, for sha256sum -c
# A build folder made before with the same options is brought up to date rather than built again.
# The Linux programs are built with the distribution's flags (packaging/buildflags.sh). A release
# is made from a clean checkout of its tag, vVERSION (HACKING.md); where HEAD carries another
# tag of that form, nothing is made, and where the working tree differs from HEAD, a warning says
# that the programs hold what the source tarball does not.
# Usage: packaging/release.sh [--source] OUTDIR   (--source: the source tarball alone)
# Needs git, CMake, a C++17 compiler, MinGW-w64 (g++-mingw-w64-x86-64), rpmbuild (rpm), mandoc,
# zip and dpkg-buildflags (dpkg-dev).
set -euo pipefail
source_only=
if [ "${1:-}" = --source ]; then
  source_only=1
  shift
fi
[ $# -eq 1 ] || { echo "usage: packaging/release.sh [--source] OUTDIR" >&2; exit 2; }
mkdir -p "$1"
out=$(cd "$1" && pwd)
cd "$(dirname "$0")/.."

version=$(sed -n 's/^#define QAV2TUZ_VERSION "\(.*\)"$/\1/p' include/qav2tuz/qav2tuz.h)
[ -n "$version" ] || { echo "include/qav2tuz/qav2tuz.h states no QAV2TUZ_VERSION" >&2; exit 1; }
entry=$(sed -n '1s/^qav2tuz (\([^)]*\)).*/\1/p' packaging/changelog)
[ "$entry" = "$version" ] ||
  { echo "packaging/changelog begins with the entry of '$entry', not of $version, the header's version" >&2; exit 1; }
tags=$(git tag --points-at HEAD 'v[0-9]*')
[ -z "$tags" ] || echo "$tags" | grep -qx "v$version" ||
  { echo "HEAD is tagged $(echo "$tags" | tr '\n' ' ')but not v$version, the header's version" >&2; exit 1; }
[ -z "$(git status --porcelain)" ] || [ -n "$source_only" ] ||
  echo "warning: the working tree differs from HEAD: the programs hold what the source tarball does not" >&2

source=qav2tuz-$version.tar.gz
git archive --format=tar.gz --prefix="qav2tuz-$version/" -o "$out/$source" HEAD
if [ -n "$source_only" ]; then
  echo "$out/$source"
  exit 0
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Every file of the archives bears the time of HEAD's commit, and their entries go in the order of
# their names, owned by root: the same commit gives the same archives.
epoch=$(git log -1 --format=%ct HEAD)
arch=$(uname -m)

# The Linux build: what the install of the program, the library and the licence lays out under a
# prefix, with lib/ beside bin/.
linux=qav2tuz-$version-linux-$arch
(
  . packaging/buildflags.sh
  cmake -S . -B build-release -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DCMAKE_INSTALL_LIBDIR=lib >/dev/null
  cmake --build build-release -j"$(nproc)" >/dev/null
)
for component in program library licence; do
  cmake --install build-release --prefix "$work/$linux" --strip --component "$component" >/dev/null
done
tar -C "$work" --sort=name --mtime="@$epoch" --owner=0 --group=0 --numeric-owner -cf - "$linux" |
  gzip -9 -n >"$out/$linux.tar.gz"

# The Windows build, as the README makes it. The text files take CR LF line ends, which every
# Windows editor shows; the examples' scripts and warnings are then those that qav2tuz.exe writes.
windows=qav2tuz-$version-windows-x86_64
cmake -S . -B build-win -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
  >/dev/null
cmake --build build-win -j"$(nproc)" >/dev/null
mkdir -p "$work/$windows/examples"
strip=$(sed -n 's/^CMAKE_STRIP:FILEPATH=//p' build-win/CMakeCache.txt)
"$strip" -o "$work/$windows/qav2tuz.exe" build-win/qav2tuz.exe
crlf() { sed 's/$/\r/' "$1" >"$2"; }
crlf LICENSE "$work/$windows/LICENSE.txt"
for file in README.md docs/report.md docs/api.md; do
  crlf "$file" "$work/$windows/$(basename "$file")"
done
for file in examples/*.qav examples/*.tuz examples/*.msg; do
  crlf "$file" "$work/$windows/$file"
done
mandoc -Thtml build-win/install-stage/qav2tuz.1 >"$work/qav2tuz.html"
crlf "$work/qav2tuz.html" "$work/$windows/qav2tuz.html"
find "$work/$windows" -exec touch -d "@$epoch" {} +
rm -f "$out/$windows.zip"
(cd "$work" && find "$windows" | LC_ALL=C sort | TZ=UTC zip -X -q -@ "$out/$windows.zip")

# The RPM, built by rpmbuild from the source tarball, as packaging/qav2tuz-rpm.in says, which CMake
# filled in. Debian's rpm knows none of the packages that its build needs: --nodeps.
(
  . packaging/buildflags.sh
  rpmbuild -bb --nodeps --define "_topdir $work/rpm" --define "_sourcedir $out" build-release/qav2tuz-rpm \
    >"$work/rpmbuild.log" 2>&1 || { cat "$work/rpmbuild.log" >&2; exit 1; }
)
rpm=qav2tuz-$version-1.$arch.rpm
mv "$work/rpm/RPMS/$arch/$rpm" "$out/"

(cd "$out" && sha256sum "$source" "$linux.tar.gz" "$windows.zip" "$rpm" >SHA256SUMS)
ls -l "$out/$source" "$out/$linux.tar.gz" "$out/$windows.zip" "$out/$rpm" "$out/SHA256SUMS"
