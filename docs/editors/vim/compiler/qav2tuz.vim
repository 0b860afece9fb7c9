" SPDX-FileCopyrightText: 2026 the qav2tuz developers
" SPDX-License-Identifier: MIT
" Vim compiler file
" Compiler:	qav2tuz, the QAV keyboard-map translator
"
" :compiler qav2tuz, then :make translates the map being edited and lists its warnings and errors
" in the quickfix list; :cgetfile reads those of a saved run. :compiler! qav2tuz sets the global
" options, which :cexpr and :cgetexpr read. Lines that begin with a semicolon or a space are
" script lines (copied comments, padding) that share standard output with the diagnostics, and
" every other line that is not a diagnostic is passed over.

if exists("current_compiler")
  finish
endif
let current_compiler = "qav2tuz"

if exists(":CompilerSet") != 2
  command -nargs=* CompilerSet setlocal <args>
endif

let s:cpo_save = &cpo
set cpo&vim

CompilerSet makeprg=qav2tuz\ %:S
CompilerSet errorformat=
      \%-G;%.%#,
      \%-G\ %.%#,
      \%f(%l)\ :\ %trror:\ %m,
      \%f(%l)\ :\ %tarning:\ %m,
      \%-G%.%#

let &cpo = s:cpo_save
unlet s:cpo_save
