#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 the qav2tuz developers
# SPDX-License-Identifier: MIT
# The shell completions of packaging/completions, each in its own shell, over one table of command
# lines in a small folder: what each offers, word for word.
#   bash  bash-completion loaded, the completion function called as bash calls it on Tab (the
#         words split as bash splits them: at blanks, with "=" a word of its own), COMPREPLY read
#   zsh   Tab in an interactive zsh with compinit, through complete.zsh, every word added recorded
#   fish  complete -C, the completion found by its name in a folder of $fish_complete_path
# Usage: completion_test.sh PROGRAM COMPLETIONS-DIR bash|zsh|fish
set -u
program=$1
completions=$2
shell=$3
. "$(dirname "$0")/harness.sh"
tests=$harness_dir

case $shell in
bash)
  bash_completion=/usr/share/bash-completion/bash_completion
  [ -r "$bash_completion" ] ||
    { echo "skipped: $bash_completion not found (on Debian, install bash-completion)"; exit 77; }
  ;;
zsh) need zsh ;;
fish) need fish ;;
*)
  echo "unknown shell: $shell"
  exit 2
  ;;
esac

# The command by its name, which fish loads the completion of only where it finds it.
mkdir bin
ln -s "$program" bin/qav2tuz
PATH=$PWD/bin:$PATH

# The folder completed in: maps in both letter cases, a folder with a map, and files of other kinds.
mkdir -p fixture/sub
touch fixture/a.qav fixture/b.QAV fixture/notes.txt fixture/r.json fixture/s.sarif fixture/t.tuz fixture/sub/c.qav

# Every option word, as the command's --help lists them ("-d DIR, --output-dir=DIR" gives -d and
# --output-dir=), with --baseline= (an earlier report, with -d) and the three that only the first
# word may be.
help_words=$("$program" --help | sed -n '/^Options, before the first name:/,/^$/p' | awk -F '  +' '/^  -/ {print $2}' |
  sed 's/ [A-Z]*//g; s/=[A-Z]*/=/g; s/,/ /g')
[ -n "$help_words" ] || { echo "no option words in the output of --help"; exit 1; }
# shellcheck disable=SC2086
later=$(printf '%s\n' $help_words --baseline= | sort -u | tr '\n' ' ')
first="$later-h --help --version"
jobs=$(nproc)
[ "$jobs" -le 256 ] || jobs=256

# offered LINE: the words the shell offers for LINE typed in the folder, with the cursor at its end,
# each whole (with the option and "=" before it) and a folder with "/" after it, one a line, sorted.
offered() {
  case $shell in
  bash)
    (cd fixture && bash --norc --noprofile -c '
      . "$1"
      . "$2"
      compopt() { printf "compopt"; printf " %s" "$@"; echo; } >>../compopt.txt
      line=$3 word=
      words=()
      for ((i = 0; i < ${#line}; i++)); do
        c=${line:i:1}
        if [[ $c == " " ]]; then
          [[ -z $word ]] || words+=("$word")
          word=
        elif [[ $c == "=" ]]; then
          [[ -z $word || $word == *= ]] || { words+=("$word"); word=; }
          word+=$c
        else
          [[ $word != *= ]] || { words+=("$word"); word=; }
          word+=$c
        fi
      done
      words+=("$word")
      COMP_LINE=$line COMP_POINT=${#line} COMP_WORDS=("${words[@]}") COMP_CWORD=$((${#words[@]} - 1))
      COMPREPLY=()
      _qav2tuz qav2tuz "${words[-1]}" "${words[-2]}"
      # Readline puts a reply in place of what follows the last blank or "=" of the line.
      before=${line##* }
      [[ $before == *=* ]] && before=${before%"${before##*=}"} || before=
      for word in "${COMPREPLY[@]}"; do
        [[ -d $word && $word != */ ]] && word+=/
        printf "%s\n" "$before$word"
      done' bash "$bash_completion" "$completions/qav2tuz.bash" "$1")
    ;;
  zsh)
    (cd fixture && zsh -f "$tests/complete.zsh" "$completions" ../zsh.out "$1") ||
      { echo "zsh did not complete '$1'"; return; }
    while IFS= read -r word; do
      [ -n "$word" ] || continue
      [ -z "${word##*=}" ] || [ ! -d "fixture/${word##*=}" ] || [ "${word%/}" != "$word" ] || word+=/
      printf '%s\n' "$word"
    done <zsh.out
    ;;
  fish)
    (cd fixture && fish --no-config -c 'set -p fish_complete_path $argv[1]; complete -C $argv[2]' "$completions" "$1") |
      cut -f 1
    ;;
  esac | sort
}

# words WORD...: each on a line of its own, sorted, with @jobs in a word standing for each number
# of threads in turn.
words() {
  local word number
  for word in "$@"; do
    if [[ $word == *@jobs* ]]; then
      for ((number = 1; number <= jobs; number++)); do printf '%s\n' "${word/@jobs/$number}"; done
    else
      printf '%s\n' "$word"
    fi
  done | sort
}

# LINE|WORDS OFFERED. The option words go before the first name alone: after it, and after "--",
# a word that begins with "-" is a name. With -d every name is a map or a folder; without it the
# first is the source, the second its script, and nothing follows.
cases=(
  "qav2tuz -|$first"
  "qav2tuz --rep|--report="
  "qav2tuz --report=|--report=r.json --report=sub/"
  "qav2tuz --report=r|--report=r.json"
  "qav2tuz --baseline=|--baseline=r.json --baseline=sub/"
  "qav2tuz --sarif=|--sarif=s.sarif --sarif=sub/"
  "qav2tuz -d |sub/"
  "qav2tuz --output-dir=|--output-dir=sub/"
  "qav2tuz -d out -j |@jobs"
  "qav2tuz -d out --jobs=|--jobs=@jobs"
  "qav2tuz |a.qav b.QAV sub/"
  "qav2tuz sub/|sub/c.qav"
  "qav2tuz -d out a.qav |a.qav b.QAV sub/"
  "qav2tuz -d out a.qav -|"
  "qav2tuz -d out a.qav --rep|"
  "qav2tuz -d out -- |a.qav b.QAV sub/"
  "qav2tuz -d out -- -|"
  "qav2tuz -- -|"
  "qav2tuz -- |a.qav b.QAV sub/"
  "qav2tuz a.qav |sub/ t.tuz"
  "qav2tuz a.qav t.tuz |"
  "qav2tuz -v |sub/ t.tuz"
  "qav2tuz --help |"
)
for case in "${cases[@]}"; do
  line=${case%%|*}
  # shellcheck disable=SC2086
  check "'$line'" same "$(offered "$line")" "$(words ${case#*|})"
done

# Each option at most once, -d's value whatever it is, and the three of the first word nowhere else.
without() { # without WORD...: the option words of a later word but these
  local word
  for word in $later; do
    [[ " $* " == *" $word "* ]] || printf '%s ' "$word"
  done
}
# shellcheck disable=SC2046
check "'qav2tuz -d -j -'" same "$(offered 'qav2tuz -d -j -')" "$(words $(without -d --output-dir=))"
# shellcheck disable=SC2046
check "'qav2tuz -q --report=x.json --jobs=2 -'" same "$(offered 'qav2tuz -q --report=x.json --jobs=2 -')" \
  "$(words $(without -q --quiet --report= -j --jobs=))"

if [ "$shell" = bash ]; then
  # A long option's word with its "=" takes its value with no space between; a file name is quoted
  # and a folder gets its "/" as readline does for file names.
  rm -f compopt.txt
  offered 'qav2tuz --rep' >/dev/null
  check "--report= without a space after it" same "$(cat compopt.txt 2>/dev/null)" "compopt -o nospace"
  rm -f compopt.txt
  offered 'qav2tuz ' >/dev/null
  check "the names as file names" same "$(cat compopt.txt 2>/dev/null)" "compopt -o filenames"
fi
summary "completion.$shell"
