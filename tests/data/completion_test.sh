#!/usr/bin/env bash
# keylumectl's bash completion, loaded as bash-completion loads it and called
# as bash calls it, against keylumectl on a virtual keyboard's state file.
# Usage: completion_test.sh KEYLUMECTL COMPLETION BASH_COMPLETION
set -uo pipefail
program=$1 completion=$2
# shellcheck disable=SC1090
source "$3"
# shellcheck disable=SC1090
source "$completion"
# Outside a completion that bash runs compopt refuses to work; what it would
# set (no space after "=", file names) is not what is checked here.
# shellcheck disable=SC2317
compopt() { return 0; }

folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT
# The program's folder holds its config.xml and macro.xml.
cp "$program" "$folder/keylumectl"
cat >"$folder/config.xml" <<'XML'
<?xml version="1.0"?>
<funkey><key name="Mute" code="74565" /><key name="Volume up" code="74566" /></funkey>
<combkey><key name="Copy" code="29:1,6:0" /></combkey>
XML
cat >"$folder/macro.xml" <<'XML'
<?xml version="1.0"?>
<record page="0" gpsel="0" singlekey="0" funcsel="-1" cmbtype="0" cmbsel="-1" dlmode="0" playmode="0" period="10">
	<group id="4" repeat="1" name="Hello"><item name="A" code="30" delay="40" state="1" /></group>
</record>
XML
state=$folder/state.xml
if ! "$folder/keylumectl" --simulate="$state" profile 1 >/dev/null || [ ! -f "$state" ]; then
    echo "FAIL keylumectl cannot make $state"
    exit 1
fi
PATH=$folder:$PATH

failed=0
registered=$(complete -p keylumectl)
[ "$registered" = "complete -F _keylumectl keylumectl" ] || { echo "FAIL registered as: $registered"; failed=1; }

# complete LINE: the completions of the end of LINE (one a line), with the
# words split as bash splits them (at blanks and at "=").
complete_line() {
    local line=$1 word
    local -a split=()
    for word in $line; do
        while [[ $word == *=* ]]; do
            split+=("${word%%=*}" "=")
            word=${word#*=}
        done
        [ -n "$word" ] && split+=("$word")
    done
    [[ $line == *" " || $line == *= ]] && split+=("")
    COMP_WORDS=("${split[@]}")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMP_LINE=$line
    COMP_POINT=${#line}
    COMPREPLY=()
    _keylumectl keylumectl "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
    printf '%s\n' "${COMPREPLY[@]}"
}

# expect LINE OFFER... (each offered) or expect LINE = OFFER... (exactly these)
expect() {
    local line=$1 exact=false offers wanted
    shift
    [ "${1-}" = "=" ] && { exact=true; shift; }
    offers=$(complete_line "$line" 2>&1)
    for wanted in "$@"; do
        grep -qxF -- "$wanted" <<<"$offers" || { echo "FAIL \"$line\" does not offer \"$wanted\": ${offers//$'\n'/ }"; failed=1; }
    done
    if $exact && [ "$offers" != "$(printf '%s\n' "$@")" ]; then
        echo "FAIL \"$line\" offers more than $*: ${offers//$'\n'/ }"
        failed=1
    fi
}

sim="keylumectl --simulate=$state"
expect "keylumectl " info mode paint assign names backup restore reset watch
expect "keylumectl --" --simulate --simulate= --trace --json --help --version
expect "keylumectl --simulate=$folder/sta" = "$state"
expect "keylumectl --json inf" = info
expect "$sim mode " Static Wave Custom 'Spectrum\ Cycle'
expect "$sim mode Wa" = Wave
# No keyboard answers here without --simulate.
expect "keylumectl mode " =
expect "keylumectl paint " all Esc F1 'Pad\ 0'
expect "keylumectl paint W,A,Pa" 'W,A,Pad\ 0' 'W,A,Pad\ Enter'
expect "keylumectl paint W,all" =
expect "keylumectl paint Esc ff" =
expect "keylumectl assign 5 --" = --key --function --combo --macro --default --help
expect "keylumectl assign 5 --macro Hello --" --play-mode
expect "keylumectl assign 5 --macro Hello --play-mode 1" = 1 10 11 12 13
expect "keylumectl assign 5 --key Es" = Esc
expect "keylumectl assign 5 --function " = Mute 'Volume\ up'
expect "keylumectl assign 5 --combo " = Copy
expect "keylumectl assign 5 --macro " = Hello
expect "keylumectl set sp" = speed=
expect "keylumectl set speed=8 direction=" = right left top bottom
expect "keylumectl reset --" --yes --json
expect "keylumectl restore --" --dry-run --json
expect "keylumectl backup $folder/sta" = "$state"
expect "keylumectl restore $folder/sta" = "$state"
expect "keylumectl names " = positions keys functions combos macros
expect "keylumectl macros --" --export --import --json
touch "$folder/games.xml"
expect "keylumectl macros --export $folder/gam" = "$folder/games.xml"
expect "keylumectl macros --import $folder/gam" = "$folder/games.xml"
expect "keylumectl macros --export $folder/games.xml " = Hello
expect "keylumectl macros --export $folder/games.xml He" = Hello
expect "keylumectl macros --import $folder/games.xml " =
exit $failed
