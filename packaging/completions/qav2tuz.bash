# bash completion for qav2tuz                               -*- shell-script -*-
# SPDX-FileCopyrightText: 2026 the qav2tuz developers
# SPDX-License-Identifier: MIT
# Read by bash-completion, which loads it from its completions folder the first time qav2tuz is
# completed. The command line as qav2tuz reads it: option words stand before the first name only
# (-d DIR and -j N take the next word, the long options their value after "="), "--" ends them, and
# every word after the first name is a name. With -d the names are maps and folders of maps (a
# name ending in .qav in any letter case); without it, a source and then its script, and nothing
# after that. -h, --help and --version are taken as the first word only.

# _qav2tuz_files EXTENSION: the files whose names end in .EXTENSION in any letter case, and the
# folders, that complete $cur.
_qav2tuz_files()
{
    local pattern='' i c
    for ((i = 0; i < ${#1}; i++)); do
        c=${1:i:1}
        pattern+="[${c,}${c^}]"
    done
    _filedir "$pattern"
}

# _qav2tuz_jobs: the numbers of threads from 1 to the processors there are (256 at most, as -j
# takes), that complete $cur.
_qav2tuz_jobs()
{
    local count i list=
    count=$(nproc 2>/dev/null || getconf _NPROCESSORS_ONLN 2>/dev/null)
    [[ $count =~ ^[1-9][0-9]*$ ]] || count=1
    ((count > 256)) && count=256
    for ((i = 1; i <= count; i++)); do list+="$i "; done
    COMPREPLY=($(compgen -W "$list" -- "$cur"))
}

_qav2tuz()
{
    local cur prev words cword
    # "=" joins a long option and its value into one word.
    _init_completion -n = || return

    local i word options=1 names=0 batch='' value='' used=' '
    for ((i = 1; i < cword; i++)); do
        word=${words[i]}
        if [[ $value ]]; then
            value=
            continue
        fi
        if ((!options)); then
            # In the batch form a "--" among the names only makes the rest names.
            [[ $batch && $word == -- ]] || ((names++))
            continue
        fi
        case $word in
            --) options=0 ;;
            -d) batch=1 value=1 used+="-d --output-dir= " ;;
            --output-dir=*) batch=1 used+="-d --output-dir= " ;;
            -j) value=1 used+="-j --jobs= " ;;
            --jobs=*) used+="-j --jobs= " ;;
            -n | --dry-run) used+="-n --dry-run " ;;
            -q | --quiet) used+="-q --quiet " ;;
            --force) used+="--force " ;;
            --report=* | --sarif=* | --baseline=*) used+="${word%%=*}= " ;;
            -h | --help | --version)
                # Only the first word: the command shows its help or version and ends.
                ((i == 1)) && return
                [[ $word == -h ]] && options=0 names=1
                ;;
            --output-dir | --jobs | --force=* | --dry-run=* | --quiet=* | --report | --sarif | --baseline | \
                --help=* | --version=*)
                # A long option of the command in another form, which it refuses: no name.
                ;;
            *) options=0 names=1 ;;
        esac
    done

    if [[ $value ]]; then
        case $prev in
            -d) _filedir -d ;;
            -j) _qav2tuz_jobs ;;
        esac
        return
    fi
    if ((options)); then
        case $cur in
            --output-dir=*) cur=${cur#*=} && _filedir -d && return ;;
            --jobs=*) cur=${cur#*=} && _qav2tuz_jobs && return ;;
            --report=* | --baseline=*) cur=${cur#*=} && _qav2tuz_files json && return ;;
            --sarif=*) cur=${cur#*=} && _qav2tuz_files sarif && return ;;
            -*)
                local word all=(-d --output-dir= -j --jobs= --force -n --dry-run -q --quiet --report= --sarif=
                    --baseline= --) offered=()
                ((cword == 1)) && all+=(-h --help --version)
                for word in "${all[@]}"; do
                    [[ $used == *" $word "* ]] || offered+=("$word")
                done
                COMPREPLY=($(compgen -W "${offered[*]}" -- "$cur"))
                [[ ${#COMPREPLY[@]} -eq 1 && ${COMPREPLY[0]} == *= ]] && compopt -o nospace 2>/dev/null
                return
                ;;
        esac
    fi
    if [[ $batch ]] || ((names == 0)); then
        _qav2tuz_files qav
    elif ((names == 1)); then
        _qav2tuz_files tuz
    fi
} &&
    complete -F _qav2tuz qav2tuz

# ex: filetype=sh
