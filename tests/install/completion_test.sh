#!/usr/bin/env bash
# tabsend-cli's bash completion, sourced alone in plain bash: for each command line (the last
# word is the one being completed) the words offered must hold every expected word and none
# of the refused ones.
#   tests/install/completion_test.sh packaging/bash-completion/tabsend-cli
set -uo pipefail

completion="${1:?usage: completion_test.sh COMPLETION_FILE}"
# shellcheck source=/dev/null
source "$completion" || { echo "cannot source $completion" >&2; exit 1; }
complete -p tabsend-cli | grep -q -- "-F _tabsend_cli" || { echo "no completion registered" >&2; exit 1; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
touch "$work/english.ini" "$work/german.ini" "$work/other.txt"
mkdir "$work/empty"

failed=0
# check "WORDS" "EXPECTED" "REFUSED": WORDS after tabsend-cli, split at blanks ('' is an empty
# last word); EXPECTED and REFUSED are blank-separated word lists.
check() {
    local -a words
    read -r -a words <<<"$1"
    [[ "$1" == *" ''" || "$1" == "''" ]] && words[-1]=""
    COMP_WORDS=(tabsend-cli "${words[@]}")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMPREPLY=()
    _tabsend_cli
    local offered=" ${COMPREPLY[*]} " w
    for w in $2; do
        if [[ "$offered" != *" $w "* ]]; then
            echo "FAIL [tabsend-cli $1]: '$w' not offered; offered:$offered" >&2
            failed=1
        fi
    done
    for w in $3; do
        if [[ "$offered" == *" $w "* ]]; then
            echo "FAIL [tabsend-cli $1]: '$w' offered but does not belong there" >&2
            failed=1
        fi
    done
}

#     command line                   offered                                  not offered
check "''"                           "compile download read toggle ports help --version --help" "--port --slot1"
check "do"                           "download"                               "compile read"
check "compile --"                   "--slot1 --slot2 --slot3 --table --language --quiet" "--port --slot --manual"
check "download --"                  "--port --slot1 --slot3 --manual --fast --echo --no-echo --trace --json --table" "--slot --version"
check "read --"                      "--port --manual --trace --json"         "--slot1 --slot"
check "toggle --"                    "--slot --port --manual"                 "--slot1 --slot2"
check "ports --"                     "--json"                                 "--port --table"
check "download --port ''"           "Com1 Com5 Com9"                         "--port"
check "download --port Co"           "Com1 Com9"                              "/dev/tty"
check "download --port /dev/tt"      "/dev/tty"                               "Com1"
check "download --port = Com"        "Com1 Com9"                              ""
check "download --port Com1 --slot1 $work/e" "$work/english.ini"             "$work/german.ini $work/other.txt"
check "compile --table $work/o"      "$work/other.txt"                        "$work/english.ini"
check "read --port Com1 --trace $work/em" "$work/empty"                      ""
check "toggle --port Com1 --slot ''" "1 2 3"                                  "--port"
check "read --port Com1 --language f" "fr"                                    "en de"
check "download --manual 19"         "19200,even 19200,none"                  "9600,even"
check "help ''"                      "compile download read toggle ports"     "--port"
check "help download ''"             ""                                       "compile --port"

if [ "$failed" -ne 0 ]; then exit 1; fi
echo "completion: every case passed"
