#!/usr/bin/env bash
# scripts/setup with stand-ins for the package tools, so that nothing is installed: dpkg-query
# reports every package missing, and apt-get answers from a script of replies. While another
# package manager holds the lock, setup waits and tries again; any other failure stops it at once.
#
# Usage: SetupLockWait.sh SOURCE_DIR.
set -euo pipefail
source_dir="$(cd "${1:?source folder}" && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir "$work/bin"
cat >"$work/bin/apt-get" <<'SH'
#!/usr/bin/env bash
# Replies in turn from $REPLIES (one word each: lock, broken or ok), the last one repeated.
count=$(( $(cat "$CALLS" 2>/dev/null || echo 0) + 1 ))
echo "$count" >"$CALLS"
read -ra replies <<<"$REPLIES"
reply="${replies[$(( count <= ${#replies[@]} ? count - 1 : ${#replies[@]} - 1 ))]}"
case "$reply" in
    lock) echo "E: Could not get lock /var/lib/apt/lists/lock. It is held by process 4242 (apt-get)" >&2
          echo "E: Unable to lock directory /var/lib/apt/lists/" >&2; exit 100 ;;
    broken) echo "E: Unable to locate package no-such-package" >&2; exit 100 ;;
    *) echo "apt-get $*"; exit 0 ;;
esac
SH
printf '#!/bin/sh\nexit 0\n' >"$work/bin/dpkg-query"    # knows no package: all are missing
printf '#!/bin/sh\necho 0\n' >"$work/bin/id"           # as root, so no sudo
printf '#!/bin/sh\necho de_DE.utf8\n' >"$work/bin/locale"
printf '#!/bin/sh\nexit 0\n' >"$work/bin/npm"
chmod +x "$work/bin/"*

# replies, expected exit status (0 or not), expected apt-get calls
cases=(
    "lock lock ok|0|4"
    "broken|1|1"
    "ok lock ok|0|3"
)
for row in "${cases[@]}"; do
    IFS='|' read -r replies expect calls <<<"$row"
    rm -f "$work/calls"
    status=0
    PATH="$work/bin:$PATH" REPLIES="$replies" CALLS="$work/calls" \
        "$source_dir/scripts/setup" >"$work/out" 2>&1 </dev/null || status=$?
    made="$(cat "$work/calls" 2>/dev/null || echo 0)"
    if { [ "$expect" = 0 ] && [ "$status" -ne 0 ]; } || { [ "$expect" != 0 ] && [ "$status" -eq 0 ]; } ||
       [ "$made" != "$calls" ]; then
        echo "FAIL: replies '$replies': exit $status after $made apt-get calls (expected exit $expect, $calls calls)" >&2
        cat "$work/out" >&2
        exit 1
    fi
done
echo "PASS: setup waits for a held lock and stops on other failures"
