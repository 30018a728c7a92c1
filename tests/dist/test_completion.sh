#!/usr/bin/env bash
# The bash completion offers the options for a dash and folders, not files, for DIR.
set -euo pipefail
source "$1"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir "$scratch/pub" "$scratch/pubs"
touch "$scratch/pubfile"
complete_words() {
    COMP_WORDS=("$@")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMPREPLY=()
    _quorvane 2>/dev/null || true
    printf '%s\n' "${COMPREPLY[@]}" | sort | tr '\n' ' '
}
fail=0
expect() {
    local got
    got=$(complete_words "${@:2}")
    [ "$got" = "$1" ] || { echo "completing '${*:2}': got '$got', want '$1'"; fail=1; }
}
expect "--check " quorvane --ch
expect "--help " quorvane --he
expect "$scratch/pub $scratch/pubs " quorvane "$scratch/pu"
expect "$scratch/pub $scratch/pubs " quorvane --check "$scratch/pu"
expect "$scratch/pub $scratch/pubs " quorvane -- "$scratch/pu"
exit $fail
