#!/usr/bin/env bash
# The generated man pages render without a warning from groff or man, carry
# their NAME line for the whatis database, and hold the sections the include
# files add. Usage: man_pages_test.sh PAGE.1...
set -uo pipefail
failed=0
fail() { echo "FAIL $*"; failed=1; }

for page in "$@"; do
    name=$(basename "$page" .1)
    if [ ! -s "$page" ] || [ ! -s "$page.gz" ]; then
        fail "$page or $page.gz missing"
        continue
    fi
    warnings=$(groff -man -ww -z "$page" 2>&1)
    [ -z "$warnings" ] || fail "groff warns about $page: $warnings"
    for width in 80 120; do
        warnings=$(MANWIDTH=$width man --warnings -l "$page.gz" 2>&1 >/dev/null)
        [ -z "$warnings" ] || fail "man at width $width warns about $page: $warnings"
    done
    whatis=$(lexgrog "$page") || fail "lexgrog cannot read $page"
    [[ $whatis == *"\"$name - "* ]] || fail "no NAME line in $page: $whatis"
    cmp -s "$page" <(gzip -dc "$page.gz") || fail "$page.gz is not $page"
    text=$(MANWIDTH=80 man -l "$page" 2>/dev/null)
    sections=(NAME SYNOPSIS DESCRIPTION OPTIONS FILES "ACCESS TO THE KEYBOARD" "SEE ALSO")
    [ "$name" = keylumectl ] && sections+=("EXIT STATUS" EXAMPLES)
    for section in "${sections[@]}"; do
        grep -qx "$section" <<<"$text" || fail "$page has no $section section"
    done
    grep -q -- "--version" <<<"$text" || fail "$page does not list --version"
    grep -q "keylumectl paths" <<<"$text" || fail "$page does not name keylumectl paths"
done
exit $failed
