# SPDX-FileCopyrightText: 2026 the qav2tuz developers
# SPDX-License-Identifier: MIT
# Completes a command line as Tab does in zsh with its completion system: the line is typed into an
# interactive zsh (without start-up files, compinit run with FOLDER first in $fpath) on a terminal
# of zsh/zpty, where Tab runs complete-word with every word added recorded, and then neither
# inserts nor lists. Prints each word offered, whole (an option's "=" and what the line holds before
# the word included), one a line, into OUT.
# Usage: zsh -f complete.zsh FOLDER OUT LINE
zmodload zsh/zpty zsh/zselect || exit 2
folder=$1 out=$2 line=$3
setup=$out.setup
rm -f -- $out $out.part

cat >$setup <<END
fpath=(${(q)folder} \$fpath)
autoload -Uz compinit && compinit -u -D
typeset -ga offered
# compadd, the builtin through which every match is added: the words that match the line, in the
# form that goes on it, are recorded before they are added. A call that only computes matches into
# an array (-O, -A, -D) is passed on unrecorded.
compadd() {
  local arg
  local -a given words prefix hidden
  given=("\$@")
  for arg in "\$@"; do
    [[ \$arg == (-|--) ]] && break
    [[ \$arg == -[a-zA-Z]#[OAD] ]] && { builtin compadd "\$@"; return; }
  done
  zparseopts -E -D -- p:=prefix P:=hidden
  builtin compadd -O words "\${given[@]}"
  offered+=("\${(@)words/#/\$IPREFIX\${hidden[2]}\${prefix[2]}}")
  builtin compadd "\${given[@]}"
}
record() {
  offered=()
  _main_complete
  compstate[insert]=''
  compstate[list]=''
  print -rl -- \${(u)offered} >|${(q)out}.part && command mv -f -- ${(q)out}.part ${(q)out}
}
zle -C record-complete complete-word record
bindkey '^I' record-complete
END

zpty shell zsh -f -i
zpty -w shell "source ${(q)setup}"
zpty -w -n shell "$line"$'\t'
# At most 30 s for the shell to start and complete, reading what it shows meanwhile.
integer waited=0
while [[ ! -e $out ]] && (( waited++ < 600 )); do
  zpty -rt shell shown
  zselect -t 5
done
zpty -d shell
[[ -e $out ]]
