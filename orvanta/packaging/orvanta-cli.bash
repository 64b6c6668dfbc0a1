# bash completion for orvanta-cli
# The options and what each takes come from the program's own --help, so that completion follows the program.

# The value name an option takes ("NAME" for "  -s, --scene <NAME>  ..."), empty for none.
_orvanta_cli_value_name() { # program, option
    local line
    while IFS= read -r line; do
        if [[ $line =~ ^\ +(-[[:alnum:]],\ )?(--[[:alnum:]-]+)\ \<([^>]+)\> ]] &&
            [[ $2 == "${BASH_REMATCH[2]}" || $2 == "${BASH_REMATCH[1]%, }" ]]; then
            printf '%s' "${BASH_REMATCH[3]}"
            return
        fi
    done < <("$1" --help 2>/dev/null)
}

# The word as the shell will pass it: backslashes taken out, or the text after an opening quote.
_orvanta_cli_unquoted() { # word; sets REPLY, and quote to the opening quote or nothing
    local word=$1 i
    quote=
    REPLY=
    if [[ $word == [\"\']* ]]; then
        quote=${word:0:1}
        word=${word:1}
        [[ $quote == \' ]] && REPLY=$word && return
    fi
    for ((i = 0; i < ${#word}; i++)); do
        [[ ${word:i:1} == \\ ]] && ((i++))
        REPLY+=${word:i:1}
    done
}

# Scene names (spaces, parentheses and all) quoted for where they go: after an opening ' or ", or bare.
_orvanta_cli_scenes() { # program
    local quote REPLY name
    _orvanta_cli_unquoted "$cur"
    local typed=$REPLY
    local -a names
    mapfile -t names < <("$1" --list-scenes 2>/dev/null)
    for name in "${names[@]}"; do
        [[ -n $name && $name == "$typed"* ]] || continue
        case $quote in
            \") name=${name//\\/\\\\} name=${name//\"/\\\"} name=${name//\$/\\\$} name=${name//\`/\\\`} ;;
            \') name=${name//\'/\'\\\'\'} ;;
            *) printf -v name '%q' "$name" ;;
        esac
        COMPREPLY+=("$name")
    done
}

_orvanta_cli() {
    local cur prev words cword split
    # --scene=NAME as well as --scene NAME; ':' does not split a scene name.
    _init_completion -s -n : || return
    local program=$1
    [[ $program == \~/* ]] && program=$HOME/${program:2}

    if [[ $prev == -* ]]; then
        case $(_orvanta_cli_value_name "$program" "$prev") in
            "") ;; # takes no value: the word is completed as any other
            NAME) _orvanta_cli_scenes "$program"; return ;;
            DIR) _filedir -d; return ;;
            FILE) _filedir; return ;;
            N) mapfile -t COMPREPLY < <(compgen -W "auto $(seq 1 16)" -- "$cur"); return ;;
            *) return ;; # seconds, a slice: nothing to offer
        esac
    fi
    $split && return

    if [[ $cur == -* ]]; then
        # From standard input: _parse_help would evaluate the program's name as typed.
        mapfile -t COMPREPLY < <(compgen -W "$("$program" --help 2>/dev/null | _parse_help -)" -- "$cur")
        return
    fi
    _filedir
}
complete -F _orvanta_cli orvanta-cli
