# SPDX-FileCopyrightText: 2026 the qav2tuz developers
# SPDX-License-Identifier: MIT
# fish completion for qav2tuz, loaded from a vendor_completions.d folder the first time qav2tuz is
# completed. The command line as qav2tuz reads it: option words stand before the first name only
# (-d DIR and -j N take the next word, the long options their value after "="), "--" ends them,
# and every word after the first name is a name. With -d the names are maps and folders of maps (a
# name ending in .qav in any letter case); without it, a source and then its script, and nothing
# after that. -h, --help and --version are taken as the first word only. fish's own option
# parsing would take "--report FILE" too, which the command refuses, so one function reads the
# line and offers what fits.

# __qav2tuz_files PREFIX VALUE EXTENSION: the files whose names end in .EXTENSION in any letter
# case, and the folders, that complete VALUE (as fish completes a file name), each after PREFIX.
function __qav2tuz_files -a prefix value extension
    set -l pattern '^.*/$'
    if test -n "$extension"
        set pattern '(?i)^.*\.'(string escape --style=regex -- $extension)'$|^.*/$'
    end
    complete -C"__qav2tuz_no_such_command $value" | string replace -r '\t.*' '' |
        string match -r -- $pattern | string replace -r -- '^' "$prefix"
end

# __qav2tuz_jobs PREFIX: the numbers of threads from 1 to the processors there are (256 at most,
# as -j takes), each after PREFIX.
function __qav2tuz_jobs -a prefix
    set -l count (nproc 2>/dev/null; or getconf _NPROCESSORS_ONLN 2>/dev/null)
    string match -qr '^[1-9][0-9]*$' -- "$count"; or set count 1
    test $count -gt 256; and set count 256
    for number in (seq $count)
        printf '%s%s\tnumber of threads\n' "$prefix" $number
    end
end

function __qav2tuz_complete
    set -l words (commandline -opc)
    set -l current (commandline -ct)
    set -l options 1
    set -l names 0
    set -l batch 0
    set -l value ''
    set -l used
    set -l i 1
    for word in $words[2..-1]
        set i (math $i + 1)
        if test -n "$value"
            set value ''
            continue
        end
        if test $options -eq 0
            # In the batch form a "--" among the names only makes the rest names.
            test $batch -eq 1 -a "$word" = --; or set names (math $names + 1)
            continue
        end
        switch $word
            case --
                set options 0
            case -d
                set batch 1
                set value -d
                set -a used -d --output-dir=
            case '--output-dir=*'
                set batch 1
                set -a used -d --output-dir=
            case -j
                set value -j
                set -a used -j --jobs=
            case '--jobs=*'
                set -a used -j --jobs=
            case -n --dry-run
                set -a used -n --dry-run
            case -q --quiet
                set -a used -q --quiet
            case --force
                set -a used --force
            case '--report=*' '--sarif=*' '--baseline=*'
                set -a used (string replace -r '=.*' '=' -- $word)
            case -h --help --version
                # Only the first word: the command shows its help or version and ends.
                test $i -eq 2; and return
                test "$word" = -h; and set options 0; and set names 1
            case --output-dir --jobs '--force=*' '--dry-run=*' '--quiet=*' --report --sarif --baseline \
                '--help=*' '--version=*'
                # A long option of the command in another form, which it refuses: no name.
            case '*'
                set options 0
                set names 1
        end
    end

    switch $value
        case -d
            __qav2tuz_files '' "$current" ''
            return
        case -j
            __qav2tuz_jobs ''
            return
    end
    if test $options -eq 1
        # A long option's name with its "=", and what follows it.
        set -l option (string replace -r -- '=.*' '=' "$current")
        set -l rest (string replace -r -- '^[^=]*=' '' "$current")
        switch "$current"
            case '--output-dir=*'
                __qav2tuz_files --output-dir= "$rest" ''
                return
            case '--jobs=*'
                __qav2tuz_jobs --jobs=
                return
            case '--report=*' '--baseline=*'
                __qav2tuz_files "$option" "$rest" json
                return
            case '--sarif=*'
                __qav2tuz_files --sarif= "$rest" sarif
                return
            case '-*'
                set -l all \
                    '-d'\t'write the scripts under a folder (the batch form)' \
                    '--output-dir='\t'write the scripts under a folder (the batch form)' \
                    '-j'\t'translate on a number of threads' \
                    '--jobs='\t'translate on a number of threads' \
                    '--force'\t'replace existing scripts that differ' \
                    '-n'\t'write no script, show what a run would do' \
                    '--dry-run'\t'write no script, show what a run would do' \
                    '-q'\t'print no warning lines' \
                    '--quiet'\t'print no warning lines' \
                    '--report='\t'write a JSON report of the maps' \
                    '--sarif='\t'write the diagnostics as a SARIF log' \
                    '--baseline='\t'compare what was lost with an earlier JSON report' \
                    '--'\t'end the options'
                if test (count $words) -eq 1
                    set -a all '-h'\t'show the usage and the options' '--help'\t'show the usage and the options' \
                        '--version'\t'show the version'
                end
                # Each option at most once.
                for entry in $all
                    contains -- (string replace -r '\t.*' '' -- $entry) $used; or printf '%s\n' $entry
                end
                return
        end
    end
    if test $batch -eq 1 -o $names -eq 0
        __qav2tuz_files '' "$current" qav
    else if test $names -eq 1
        __qav2tuz_files '' "$current" tuz
    end
end

complete -c qav2tuz -f -a '(__qav2tuz_complete)'
