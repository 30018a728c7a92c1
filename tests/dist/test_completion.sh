#!/usr/bin/env bash
# The bash completion offers the options for a dash and folders, not files, for DIR, a
# folder whose name holds a blank as one whole name, typed in quotes or with a backslash.
set -euo pipefail
source "$1"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir "$scratch/pub" "$scratch/pubs" "$scratch/my book" "$scratch/my books"
touch "$scratch/pubfile" "$scratch/my bookfile"
# Completes the last of the words as bash would call the function: the command, the word
# without its quotes (but with its backslashes), the word before it.
complete_words() {
    COMP_WORDS=("$@")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMPREPLY=()
    local word=${COMP_WORDS[COMP_CWORD]}
    [[ $word == [\"\']* ]] && word=${word:1}
    _quorvane quorvane "$word" "${COMP_WORDS[COMP_CWORD - 1]}" 2>/dev/null || true
    printf '%s\n' "${COMPREPLY[@]}" | sort | tr '\n' '|'
}
fail=0
expect() {
    local got
    got=$(complete_words "${@:2}")
    [ "$got" = "$1" ] || { echo "completing '${*:2}': got '$got', want '$1'"; fail=1; }
}
expect "--check|" quorvane --ch
expect "--help|" quorvane --he
expect "--quiet|" quorvane --check --q
expect "--ansi=|" quorvane --an
expect "auto|never|" quorvane --ansi = ""
expect "never|" quorvane --ansi = n
expect "--ansi=never|" quorvane --ansi=n
expect "never|" quorvane --ansi n
expect "$scratch/pub|$scratch/pubs|" quorvane --ansi never "$scratch/pu"
expect "--encoding=|" quorvane --enc
expect "--encoding=cp437|" quorvane --encoding=c
expect "auto|cp437|utf-8|" quorvane --encoding ""
expect "utf-8|" quorvane --check --encoding u
expect "cp437|" quorvane --encoding = c
expect "$scratch/pub|$scratch/pubs|" quorvane "$scratch/pu"
expect "$scratch/pub|$scratch/pubs|" quorvane --check "$scratch/pu"
expect "$scratch/pub|$scratch/pubs|" quorvane --check -q "$scratch/pub" "$scratch/pu"
expect "$scratch/pub|$scratch/pubs|" quorvane -- "$scratch/pu"
expect "$scratch/my book|$scratch/my books|" quorvane "$scratch/my"
expect "$scratch/my book|$scratch/my books|" quorvane "\"$scratch/my b"
expect "$scratch/my book|$scratch/my books|" quorvane "$scratch/my\\ b"
expect "$scratch/my books|" quorvane --check "'$scratch/my books"
exit $fail
