" qav2tuz diagnostics in the quickfix list: :make in a QAV map translates it.
setlocal makeprg=qav2tuz\ %
setlocal errorformat=%-G;%.%#,%-G\ %.%#,%f(%l)\ :\ %trror:\ %m,%f(%l)\ :\ %tarning:\ %m,%-G%.%#
