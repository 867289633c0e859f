# bash completion for quorvath-cli                          -*- shell-script -*-

# The names the registries take, from the program itself, so new ciphers
# and hashes complete without a change here: the class name less its prefix.
_quorvath_cli_names()
{
    quorvath-cli list "$1" 2>/dev/null |
        awk '{ for (i = 1; i <= NF; i++) if ($i ~ /^T[A-Za-z]*_/) { sub(/^[^_]*_/, "", $i); print $i; break } }'
}

_quorvath_cli()
{
    local cur prev words cword
    _init_completion -s || return

    local command="" sub="" i
    for ((i = 1; i < cword; i++)); do
        case ${words[i]} in
            -*) ;;
            *)
                if [[ -z $command ]]; then
                    command=${words[i]}
                elif [[ $command == passfile && -z $sub ]]; then
                    sub=${words[i]}
                fi
                ;;
        esac
    done

    case $prev in
        -o | --output | --passphrase-file | --new-passphrase-file | --from | --check)
            _filedir
            return
            ;;
        --passphrase-fd | --new-passphrase-fd)
            COMPREPLY=($(compgen -W '0 3 4 5 6 7 8 9' -- "$cur"))
            return
            ;;
        --suffix)
            return
            ;;
        -j | --jobs)
            COMPREPLY=($(compgen -W "1 2 3 4 $(nproc 2>/dev/null)" -- "$cur"))
            return
            ;;
        --cipher)
            COMPREPLY=($(compgen -W '$(_quorvath_cli_names ciphers)' -- "$cur"))
            return
            ;;
        --key-hash | -a | --algorithm)
            COMPREPLY=($(compgen -W '$(_quorvath_cli_names hashes)' -- "$cur"))
            return
            ;;
        --mode)
            COMPREPLY=($(compgen -W 'cts cbc cfb ofb ecb' -- "$cur"))
            return
            ;;
        -f | --format)
            COMPREPLY=($(compgen -W 'hex hexl base64 uu xx' -- "$cur"))
            return
            ;;
    esac

    local options
    case $command in
        "")
            COMPREPLY=($(compgen -W 'encrypt decrypt rekey passfile hash list selftest
                recover -h --help --version' -- "$cur"))
            return
            ;;
        encrypt | decrypt)
            options='-o --output --in-place --suffix --force --per-file
                --passphrase-file --passphrase-fd --cipher --mode --key-hash
                -q --quiet -j --jobs -r --recursive --follow -h --help'
            [[ $command == decrypt ]] && options+=' --no-check'
            ;;
        rekey)
            options='--passphrase-file --passphrase-fd --new-passphrase-file
                --new-passphrase-fd --cipher --mode --key-hash -q --quiet --no-check
                -j --jobs -r --recursive --follow -h --help'
            ;;
        passfile)
            case $sub in
                "")
                    COMPREPLY=($(compgen -W 'show create -h --help' -- "$cur"))
                    return
                    ;;
                show) options='--passphrase-file --passphrase-fd -h --help' ;;
                create) options='--from --force --passphrase-file --passphrase-fd -h --help' ;;
            esac
            ;;
        hash)
            options='-a --algorithm -f --format --check --tag -j --jobs
                -r --recursive --follow -h --help'
            ;;
        list)
            if [[ $cur == -* ]]; then
                COMPREPLY=($(compgen -W '-h --help' -- "$cur"))
            else
                COMPREPLY=($(compgen -W 'ciphers hashes formats' -- "$cur"))
            fi
            return
            ;;
        selftest | recover)
            options='-h --help'
            ;;
    esac

    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W "$options" -- "$cur"))
    else
        _filedir
    fi
} &&
    complete -F _quorvath_cli quorvath-cli

# ex: filetype=sh
