# bash completion for orvanta-cli
_orvanta_cli() {
    local cur prev
    _init_completion || return

    case "$prev" in
        --scene)
            local IFS=$'\n'
            local scenes
            scenes=$(orvanta-cli --list-scenes 2>/dev/null)
            COMPREPLY=($(compgen -W "$scenes" -- "$cur"))
            # Scene names hold spaces: quote what is offered.
            COMPREPLY=("${COMPREPLY[@]// /\\ }")
            return
            ;;
        --output-dir)
            _filedir -d
            return
            ;;
        --scenes | --files-from | --log-file)
            _filedir
            return
            ;;
        --parallel)
            COMPREPLY=($(compgen -W "$(seq 1 16)" -- "$cur"))
            return
            ;;
        --slice | --item-timeout)
            return
            ;;
    esac

    if [[ "$cur" == -* ]]; then
        COMPREPLY=($(compgen -W "--help --help-all --version --scene --scenes --output-dir --list-scenes --parallel
            --use-app-settings --skip-existing --files-from --slice --json --log-file --verbose
            --isolate --item-timeout" -- "$cur"))
        return
    fi
    _filedir
}
complete -F _orvanta_cli orvanta-cli
