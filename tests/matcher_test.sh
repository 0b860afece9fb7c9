#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 the qav2tuz developers
# SPDX-License-Identifier: MIT
# Reads real output of the program the way each editor reads it, with the matchers of
# docs/editors: every diagnostic becomes an entry with its file, line, kind and text, and nothing
# else becomes one, not a script line, not a copied comment that looks like a diagnostic.
#   vscode  the problem matcher's pattern of tasks.json (read with shell_helper), as an extended
#           regular expression
#   vim     the compiler plugin: :compiler and :make or :cgetfile, :compiler! and :cexpr
#   emacs   qav2tuz.el in the compilation buffer of M-x compile
# Usage: matcher_test.sh PROGRAM SHELL-HELPER EDITORS-DIR vscode|vim|emacs
set -u
program=$1
helper=$2
editors=$3
editor=$4
. "$(dirname "$0")/harness.sh"

# The command as the editors run it, by its name.
mkdir bin
ln -s "$program" bin/qav2tuz
PATH=$PWD/bin:$PATH

printf 'alt F1 = HELP-SCREEN\nlshift F2 = NULL\nFOO = NULL\n; note (1) : warning: in a comment\nF3 HELP-SCREEN\n' >"my keys.qav"
qav2tuz "my keys.qav" >console.txt 2>&1
# Each entry as FILE|LINE|KIND|TEXT.
expected="my keys.qav|2|warning|Shift state 'lshift' converted to 'Shift+'
my keys.qav|3|warning|Key 'FOO' not recognized; line skipped
my keys.qav|5|error|Equals sign expected after key; translation stopped"

case $editor in
vscode)
  pattern=$("$helper" json -r "$editors/tasks.json" /tasks/0/problemMatcher/pattern/regexp)
  check "the problem matcher" same "$(grep -E "$pattern" console.txt | sed -E "s/$pattern/\1|\2|\3|\4/")" "$expected"
  ;;
vim)
  # vim_entries COMMAND...: the quickfix list after the Ex commands, one entry a line (an entry
  # that is not valid shows as such).
  cat >entries.vim <<'END'
call writefile(map(getqflist(), {_, e -> e.valid ? printf('%s|%d|%s|%s', bufname(e.bufnr), e.lnum,
      \ get({'w': 'warning', 'e': 'error'}, e.type, e.type), e.text) : 'not valid: ' . e.text}), 'entries.txt')
END
  vim_entries() {
    local commands=() command
    for command in "$@"; do commands+=(-c "$command"); done
    rm -f entries.txt
    vim -N -u NONE -i NONE -es --cmd "set rtp^=$editors/vim" -c 'edit my\ keys.qav' "${commands[@]}" -c 'source entries.vim' -c 'qall!' >/dev/null 2>&1 </dev/null
    cat entries.txt
  }
  cexpr="cexpr system('qav2tuz ' . shellescape('my keys.qav'))"
  check ":compiler, :make" same "$(vim_entries 'compiler qav2tuz' 'silent make!')" "$expected"
  check ":compiler, :cgetfile" same "$(vim_entries 'compiler qav2tuz' 'cgetfile console.txt')" "$expected"
  check ":compiler!, :cexpr" same "$(vim_entries 'compiler! qav2tuz' "$cexpr")" "$expected"
  # :compiler sets the options of the buffer alone, and :cexpr reads the global ones.
  check ":compiler, :cexpr: no entry is valid" same "$(vim_entries 'compiler qav2tuz' "$cexpr" | grep -v '^not valid: ')" ""
  ;;
emacs)
  emacs --batch -Q -l "$editors/qav2tuz.el" --eval '
(let ((buffer (compile "qav2tuz '\''my keys.qav'\''"))
      (entries nil))
  (while (get-buffer-process buffer) (accept-process-output nil 0.1))
  (with-current-buffer buffer
    (goto-char (point-min))
    (while (ignore-errors (compilation-next-error 1) t)
      (let* ((message (get-text-property (point) (quote compilation-message)))
             (loc (compilation--message->loc message)))
        (push (format "%s|%s|%s|%s" (caar (compilation--loc->file-struct loc)) (compilation--loc->line loc)
                      (aref ["info" "warning" "error"] (compilation--message->type message))
                      (replace-regexp-in-string "\\`.*([0-9]+) : [a-z]+: " ""
                                                (buffer-substring (line-beginning-position) (line-end-position))))
              entries))))
  (with-temp-file "entries.txt" (insert (mapconcat (function identity) (nreverse entries) "\n"))))' \
    >/dev/null 2>&1 </dev/null
  check "M-x compile" same "$(cat entries.txt 2>/dev/null)" "$expected"
  ;;
*)
  echo "unknown editor: $editor"
  exit 2
  ;;
esac
summary "matcher.$editor"
