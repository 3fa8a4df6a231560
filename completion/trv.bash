# Bash completion for trv, the Tarvelo module player: options, driver
# names, driver parameters (-D) and file names for modules and output files.

_trv_options='-8 --8bit -B --big-endian -b --bits --chorus --crunch -c --stdout
    -D -d --driver --fix-sample-loops -f --frequency --offset-bug-emulation
    -h --help -i --interpolate --little-endian --load-only -l --loop -M --mute
    -m --mono --nocmd --nofilter --nopan --norc -o --output-file -P --pan
    --probe-only -q --quiet -R --random --reverb -r --reverse -S --solo
    -s --start --stereo -T --tempo -t --time -u --unsigned -V --version
    -v --verbose -g --gain --info --repeat --seek --subsong'
_trv_drivers='dart file'
_trv_driver_params='sharing=Y sharing=N device= buffer='

# Fills COMPREPLY with the words of $1 that start with $2.
_trv_words() {
    local IFS=$' \t\n'
    mapfile -t COMPREPLY < <(compgen -W "$1" -- "$2")
}

_trv_files() {
    compopt -o filenames 2>/dev/null
    mapfile -t COMPREPLY < <(compgen -f -- "$1")
}

# Completes the argument $2 of option $1; false when $1 takes none.
_trv_argument() {
    case $1 in
        -d|--driver) _trv_words "$_trv_drivers" "$2" ;;
        -D)
            compopt -o nospace 2>/dev/null
            _trv_words "$_trv_driver_params" "$2" ;;
        -o|--output-file) _trv_files "$2" ;;
        -b|--bits) _trv_words '8 16' "$2" ;;
        -f|--frequency) _trv_words '8000 11025 16000 22050 32000 44100 48000' "$2" ;;
        -g|--gain) _trv_words '-12 -6 -3 0 3 6 12' "$2" ;;
        -M|--mute|-S|--solo|-P|--pan|-s|--start|-T|--tempo|-t|--time|--chorus|--crunch|--reverb|--repeat|--seek|--subsong)
            COMPREPLY=() ;;   # numbers and channel lists
        *) return 1 ;;
    esac
    return 0
}

_trv() {
    COMPREPLY=()
    local cur=${COMP_WORDS[COMP_CWORD]}
    local prev=
    ((COMP_CWORD > 0)) && prev=${COMP_WORDS[COMP_CWORD - 1]}

    # "--driver=da": bash splits the word at "=" into "--driver" "=" "da".
    if [[ $cur == = ]]; then
        _trv_argument "$prev" '' && return 0
    elif [[ $prev == = ]] && ((COMP_CWORD > 1)); then
        _trv_argument "${COMP_WORDS[COMP_CWORD - 2]}" "$cur" && return 0
    fi
    _trv_argument "$prev" "$cur" && return 0

    case $cur in
        -D?*)
            compopt -o nospace 2>/dev/null
            _trv_words "$_trv_driver_params" "${cur#-D}"
            COMPREPLY=("${COMPREPLY[@]/#/-D}") ;;
        -*) _trv_words "$_trv_options" "$cur" ;;
        *) _trv_files "$cur" ;;   # modules
    esac
    return 0
}

complete -F _trv trv
