# bash completion for well_structure                                      -*- shell-script -*-
# Options after "-", picture formats after --format, paper sizes after --page, folders after -o,
# documents (*.json) elsewhere; after "--" only documents.

# Documents (*.json) and folders, one a line, so that names with blanks stay whole.
_well_structure_documents() {
    compopt -o filenames 2>/dev/null
    mapfile -t COMPREPLY < <(compgen -f -X '!*.json' -- "$1"; compgen -d -- "$1")
}

_well_structure() {
    local cur prev i
    cur="${COMP_WORDS[COMP_CWORD]}"
    prev="${COMP_WORDS[COMP_CWORD - 1]}"
    COMPREPLY=()

    for ((i = 1; i < COMP_CWORD; i++)); do
        if [[ "${COMP_WORDS[i]}" == "--" ]]; then
            _well_structure_documents "$cur"
            return
        fi
    done

    case "$prev" in
        --format)
            # A comma list: complete the part after the last comma.
            local done_part="" last="$cur"
            if [[ "$cur" == *,* ]]; then
                done_part="${cur%,*},"
                last="${cur##*,}"
            fi
            COMPREPLY=($(compgen -P "$done_part" -W "png svg pdf" -- "$last"))
            compopt -o nospace 2>/dev/null
            return
            ;;
        --page)
            COMPREPLY=($(compgen -W "A4 A3 A4,landscape A3,landscape" -- "$cur"))
            return
            ;;
        -o | --output)
            compopt -o filenames 2>/dev/null
            mapfile -t COMPREPLY < <(compgen -d -- "$cur")
            return
            ;;
        --survey)
            compopt -o filenames 2>/dev/null
            mapfile -t COMPREPLY < <(compgen -f -X '!*.[cC][sS][vV]' -- "$cur"; compgen -d -- "$cur")
            return
            ;;
        -j | --jobs | --timeout)
            return
            ;;
    esac

    if [[ "$cur" == -* ]]; then
        COMPREPLY=($(compgen -W "-h --help --version --format --page -o --output --no-window --annotate --check
            --survey --init -q --quiet --batch --recursive -j --jobs --timeout --" -- "$cur"))
        return
    fi
    _well_structure_documents "$cur"
} &&
    complete -F _well_structure well_structure
