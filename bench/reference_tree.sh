# The source tree of an earlier commit that a bench builds to compare with, unpacked once:
# reference_tree COMMIT DIR puts it in DIR/src (kept while DIR/src/.commit names COMMIT).
# Sourced by the bench scripts; exits the script when the commit is not in this clone.
reference_tree() {
    local commit=$1 dir=$2
    if [ "$(cat "$dir/src/.commit" 2>/dev/null)" != "$commit" ]; then
        rm -rf "$dir/src"
        mkdir -p "$dir/src"
        if ! git archive "$commit" | tar -x -C "$dir/src"; then
            echo "FAIL: the reference commit $commit is not in this clone (git fetch --unshallow)"
            exit 1
        fi
        echo "$commit" >"$dir/src/.commit"
    fi
}
