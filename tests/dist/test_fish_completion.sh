#!/usr/bin/env bash
# The fish completion offers the options and folders, not files, for DIR, a folder whose
# name holds a blank as one name.
set -euo pipefail
completion=$(realpath "$1")
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir "$scratch/my book" "$scratch/pub"
touch "$scratch/my notes"
fail=0
expect() {
    local got
    got=$(cd "$scratch" && fish --no-config -c "source '$completion'; complete -C '$2'" | cut -f1 | sort | tr '\n' '|')
    [ "$got" = "$1" ] || { echo "completing '$2': got '$got', want '$1'"; fail=1; }
}
expect "--check|" "quorvane --ch"
expect "--quiet|" "quorvane --check --qu"
expect "--encoding|" "quorvane --enc"
expect "cp437|" "quorvane --encoding c"
expect "my book/|" "quorvane --check my"
expect "--ansi=auto|--ansi=never|" "quorvane --ansi="
expect "never|" "quorvane --ansi n"
expect "my book/|pub/|" "quorvane -q "
exit $fail
