#!/usr/bin/env bash
# Runs the same keylumectl command lines with the Linux build and with the
# Windows build under Wine, each in a folder of its own holding a copy of the
# tool, the same config.xml and macro.xml and a virtual keyboard's state file,
# and checks that both print the same, exit with the same code and leave the
# same state file, macro.xml, setup file and group file after every command.
# Both print text in the system code page: UTF-8 here, the ANSI code page
# under Wine, so the Windows output is compared after conversion to UTF-8. Then the Windows tool
# without --simulate runs the real SetupAPI backend, which finds no keyboard
# under Wine: exit 3, "no keyboard found".
#
#   compare_with_windows.sh LINUX-KEYLUMECTL WINDOWS-KEYLUMECTL.EXE CONFIG.XML
#
# Wine must be set up by the caller (WINEPREFIX, WINEDEBUG); WINE names it.
set -euo pipefail
linux_tool=$1 windows_tool=$2 config=$3
wine=${WINE:-wine}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/linux" "$work/windows"
cp "$linux_tool" "$work/linux/keylumectl"
cp "$windows_tool" "$work/windows/keylumectl.exe"
cat >"$work/macro.xml" <<'XML'
<?xml version="1.0"?>
<record page="0" gpsel="0" singlekey="0" funcsel="-1" cmbtype="0" cmbsel="-1" dlmode="0" playmode="0" period="10">
	<group id="4" repeat="2" name="Hello">
		<item name="A" code="30" delay="400" state="1" />
		<item name="A" code="30" delay="0" state="0" />
	</group>
</record>
XML
for side in linux windows; do
    cp "$config" "$work/$side/config.xml"
    cp "$work/macro.xml" "$work/$side/macro.xml"
done

# The ANSI code page of the Wine prefix, as iconv names it.
windows_charset=CP$("$wine" reg query 'HKLM\System\CurrentControlSet\Control\Nls\CodePage' /v ACP |
    tr -d '\r' | awk '$1 == "ACP" { print $3 }')

failures=0 checks=0
# run ARGUMENTS...: one command line on both sides, compared. With
# COMPARE_ERRORS=no the standard error is not compared (it names the tool's
# own folder); with COMPARE_SPACING=no runs of spaces count as one (columns
# are padded by bytes, which a name takes more of in UTF-8).
run() {
    local linux_code=0 windows_code=0
    (cd "$work/linux" && ./keylumectl "$@" >out 2>err) || linux_code=$?
    (cd "$work/windows" && "$wine" keylumectl.exe "$@" >out.ansi 2>err.ansi) || windows_code=$?
    iconv -f "$windows_charset" -t UTF-8 <"$work/windows/out.ansi" >"$work/windows/out"
    iconv -f "$windows_charset" -t UTF-8 <"$work/windows/err.ansi" >"$work/windows/err"
    checks=$((checks + 1))
    local problems=()
    [ "$linux_code" = "$windows_code" ] || problems+=("exit $linux_code on Linux, $windows_code on Windows")
    if [ "${COMPARE_SPACING:-yes}" = no ]; then
        for side in linux windows; do tr -s ' ' <"$work/$side/out" >"$work/$side/out.squeezed"; mv "$work/$side/out.squeezed" "$work/$side/out"; done
    fi
    cmp -s "$work/linux/out" "$work/windows/out" || problems+=("standard output differs")
    if [ "${COMPARE_ERRORS:-yes}" = yes ]; then
        cmp -s "$work/linux/err" "$work/windows/err" || problems+=("standard error differs")
    fi
    for file in state.xml macro.xml mine.keylume.xml groups.xml; do
        if [ -e "$work/linux/$file" ] || [ -e "$work/windows/$file" ]; then
            cmp -s "$work/linux/$file" "$work/windows/$file" || problems+=("$file differs")
        fi
    done
    if [ ${#problems[@]} -eq 0 ]; then
        echo "ok: keylumectl $* (exit $linux_code)"
    else
        failures=$((failures + 1))
        echo "FAILED: keylumectl $*: ${problems[*]}"
        diff "$work/linux/out" "$work/windows/out" | head -20 || true
        diff "$work/linux/err" "$work/windows/err" | head -20 || true
    fi
}

# edit SED-SCRIPT: changes the state file on both sides, as a user would.
edit() {
    for side in linux windows; do sed -i "$1" "$work/$side/state.xml"; done
}

sim=--simulate=state.xml
run "$sim" profile 1
run "$sim" info
run "$sim" --json info
run "$sim" mode Wave
run "$sim" set speed=8 color=ff8000 direction=left
run "$sim" slot 2
run "$sim" paint W,A,S,D 00ff40
run "$sim" paint all 000000
run "$sim" assign 5 --macro Hello
run "$sim" assign 6 --key A
run "$sim" assign 5 --default
COMPARE_SPACING=no run "$sim" keys
run "$sim" --json keys
run "$sim" macros
run "$sim" --json macros
run "$sim" names functions
run "$sim" names macros
run "$sim" --trace profile 0
run "$sim" backup mine.keylume.xml
run "$sim" --json backup mine.keylume.xml
run "$sim" reset --yes
run "$sim" restore mine.keylume.xml --dry-run
run "$sim" --json restore mine.keylume.xml
run "$sim" restore mine.keylume.xml
run "$sim" restore macro.xml
run "$sim" macros --export groups.xml Hello
run "$sim" --json macros --import groups.xml
run "$sim" macros --import config.xml
run "$sim" profile 9
run "$sim" no-such-command
run --help
run "$sim" paint --help
edit 's/<keyboard /<keyboard answers="no" /'
run "$sim" info
edit 's/ answers="no"//; s/<keyboard /<keyboard access="denied" /'
COMPARE_ERRORS=no run "$sim" profile 1
edit 's/ access="denied"//; s/<keyboard /<keyboard plugged="no" /'
run "$sim" info
edit 's/ plugged="no"//'
run "$sim" info

# The real backend: SetupAPI and hid.dll under Wine, where no keyboard is.
code=0
(cd "$work/windows" && "$wine" keylumectl.exe info >out 2>err) || code=$?
checks=$((checks + 1))
if [ "$code" = 3 ] && [ "$(cat "$work/windows/err")" = "keylumectl: no keyboard found" ]; then
    echo "ok: keylumectl.exe info on the system's HID layer (exit 3, no keyboard found)"
else
    failures=$((failures + 1))
    echo "FAILED: keylumectl.exe info on the system's HID layer: exit $code, $(cat "$work/windows/err")"
fi

echo "windows: $((checks - failures)) passed, $failures failed"
[ "$failures" -eq 0 ]
