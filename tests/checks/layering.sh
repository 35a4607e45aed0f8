#!/usr/bin/env bash
# Includes run one way: control, lanes <- data <- stats, scan, align <- modes
# <- main. A file may include headers of its own folder or of a lower layer,
# never of a higher one. lanes (the lane types, the one home of intrinsics)
# sits at the bottom beside control and includes nothing of the project but
# itself. stats, scan and align share a layer but stay apart: the one
# crossing kept is align reading the length-dependent statistics record
# (stats/tarno.hpp) for the profile weights and the alignment lines.
# Usage: layering.sh SOURCE_DIR
set -u
src="${1:?usage: layering.sh SOURCE_DIR}/src"

# Sets $1 to the layer of folder $2, or to "" (no command substitution: this
# runs once per include line).
layer() {
    case "$2" in
        control | lanes) printf -v "$1" 0 ;;
        data) printf -v "$1" 1 ;;
        stats | scan | align) printf -v "$1" 2 ;;
        modes) printf -v "$1" 3 ;;
        main.cpp) printf -v "$1" 4 ;;
        *) printf -v "$1" "" ;;
    esac
}

allowed_sibling() {  # FROM TO HEADER
    [[ "$1" == align && "$3" == stats/tarno.hpp ]]
}

bad=0
while IFS= read -r line; do
    file="${line%%:*}"
    header=${line#*:}
    [[ "$header" =~ \"([^\"]+)\" ]] && header=${BASH_REMATCH[1]}
    rel="${file#"$src"/}"
    from="${rel%%/*}"
    to="${header%%/*}"
    [[ "$header" == */* ]] || continue  # generated headers (korvex_version.hpp)
    [[ "$from" == "$to" ]] && continue
    layer lf "$from"
    layer lt "$to"
    if [[ -z "$lf" || -z "$lt" ]]; then
        echo "$rel: includes \"$header\" from a folder outside the layers"
        bad=1
    elif ((lt > lf)); then
        echo "$rel: includes \"$header\" of a higher layer ($to above $from)"
        bad=1
    elif ((lt == lf)) && ! allowed_sibling "$from" "$to" "$header"; then
        echo "$rel: includes \"$header\" across the layer ($from and $to stay apart)"
        bad=1
    fi
done < <(grep -rHE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "$src" --include='*.cpp' --include='*.hpp')

exit $bad
