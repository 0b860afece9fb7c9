#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 the qav2tuz developers
# SPDX-License-Identifier: MIT
# The editors' files as the build installs them, under a prefix of the test's own, read by the
# editors the way the README's Editors section says to set them up: its lines taken from the
# README, with /usr/local, the prefix they name, replaced by the test's.
#   vim    the compiler plugin under share/vim/vimfiles, which Vim finds through the README's line
#          of ~/.vimrc (and not without it: Vim reads that folder under /usr alone)
#   emacs  qav2tuz.el in share/doc/qav2tuz: byte-compiled without a warning, its package header
#          with the release's version, and loaded by the README's lines of the init file
# Usage: install_test.sh CMAKE BUILD-DIR README vim|emacs
set -u
cmake=$1
build=$(realpath "$2")
readme=$(realpath "$3")
editor=$4
. "$(dirname "$0")/harness.sh"

prefix=$PWD/installed
"$cmake" --install "$build" --prefix "$prefix" --component program >install.txt 2>&1 || { cat install.txt; exit 1; }
# readme_lines PATTERN: the README's indented code lines that match, with the test's prefix.
readme_lines() { grep -E "^ +$1" "$readme" | sed -e 's/^ *//' -e "s|/usr/local|$prefix|g"; }

case $editor in
vim)
  plugin=$prefix/share/vim/vimfiles/compiler/qav2tuz.vim
  check "the plugin is installed" test -f "$plugin"
  readme_lines 'set runtimepath\+=/usr/local/' >vimrc
  check "the README gives one line for ~/.vimrc" same "$(wc -l <vimrc)" 1
  : >empty.vim
  cat >compiler.vim <<'END'
try
  compiler qav2tuz
  let s:scripts = map(split(execute('scriptnames'), "\n"), {_, line -> fnamemodify(substitute(line, '^\s*\d\+: ', '', ''), ':p')})
  call writefile([&l:makeprg] + filter(s:scripts, {_, path -> path =~# 'compiler/qav2tuz\.vim$'}), 'result.txt')
catch
  call writefile([v:exception], 'result.txt')
endtry
qall!
END
  # compiler_with VIMRC: what :compiler qav2tuz gives with that vimrc: makeprg and the path of the
  # plugin read, or the error. The system's own folder is left out of the runtime path, as on a
  # machine without the Debian package.
  compiler_with() {
    rm -f result.txt
    vim -N -u "$1" -i NONE -es --cmd 'set runtimepath-=/usr/share/vim/vimfiles' -S compiler.vim >/dev/null 2>&1 </dev/null
    cat result.txt 2>/dev/null
  }
  check "without the line, Vim does not find it" same "$(compiler_with empty.vim | grep -o E666)" E666
  check "with the README's line, :compiler qav2tuz sets makeprg from the installed plugin" \
    same "$(compiler_with vimrc)" "qav2tuz %:S
$plugin"
  ;;
emacs)
  folder=$prefix/share/doc/qav2tuz
  check "the file is installed" test -f "$folder/qav2tuz.el"
  cp "$folder/qav2tuz.el" .
  emacs -Q --batch --eval '(setq byte-compile-error-on-warn t)' -f batch-byte-compile qav2tuz.el >compile.txt 2>&1
  check "it byte-compiles without a warning" same "$?$(grep -v '^Loading' compile.txt)" 0
  # shellcheck disable=SC2154 # harness_dir: the harness's own folder
  version=$(sed -n 's/^#define QAV2TUZ_VERSION "\(.*\)"$/\1/p' "$harness_dir/../include/qav2tuz/qav2tuz.h")
  header=$(emacs -Q --batch --eval '(progn (require (quote package))
    (with-temp-buffer (insert-file-contents "qav2tuz.el")
      (let ((info (package-buffer-info)))
        (princ (format "%s %s %S" (package-desc-name info) (package-version-join (package-desc-version info))
                       (package-desc-reqs info))))))' 2>&1)
  check "package.el reads its header: name, the header's version, what it needs" \
    same "$header" "qav2tuz $version ((emacs (24 4)))"
  readme_lines "\(add-to-list 'load-path \"/usr/local/" >init.el
  readme_lines "\(require 'qav2tuz\)" >>init.el
  check "the README gives two lines for the init file" same "$(wc -l <init.el)" 2
  loaded=$(emacs -Q --batch -l init.el --eval '(progn (require (quote compile))
    (princ (format "%s %s %s" (locate-library "qav2tuz") (and (memq (quote qav2tuz) compilation-error-regexp-alist) t)
                   (and (assq (quote qav2tuz) compilation-error-regexp-alist-alist) t))))' 2>&1)
  check "the README's lines load it from the installed folder and set the matcher" \
    same "$loaded" "$folder/qav2tuz.el t t"
  ;;
*)
  echo "unknown editor: $editor"
  exit 2
  ;;
esac
summary "install.$editor"
