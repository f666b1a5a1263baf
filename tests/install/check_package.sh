#!/usr/bin/env bash
# Builds the Debian package and the .tar.gz from an already built tree, unpacks the .deb into
# a throw-away root and checks what a user gets: the program folder, the start script, the
# desktop entry with its icon, the declared Qt dependencies, tabsend-cli and dexio-sim on the
# PATH, their man pages and tabsend-cli's completion, and which table an ordinary user's
# tabsend-cli writes in the installed (read-only) folder and in an unpacked .tar.gz.
#   tests/install/check_package.sh BUILD_DIR
set -euo pipefail

build="$(cd "${1:?usage: check_package.sh BUILD_DIR}" && pwd)"
here="$(cd "$(dirname "$0")" && pwd)"
fail() { echo "package check: $*" >&2; exit 1; }

rm -rf "$build/packages"
log="$build/packages.log"
(cd "$build" && cpack -G "DEB;TGZ" >"$log" 2>&1) || { cat "$log" >&2; fail "cpack failed"; }
deb=$(ls "$build"/packages/*.deb 2>/dev/null | head -1)
tgz=$(ls "$build"/packages/*.tar.gz 2>/dev/null | head -1)
[ -n "$deb" ] || fail "no .deb made"
[ -n "$tgz" ] || fail "no .tar.gz made"

root=$(mktemp -d)
cleanup() {
    chmod -R u+w "$root" 2>/dev/null || true
    rm -rf "$root"
}
trap cleanup EXIT
dpkg -x "$deb" "$root"

app="$root/usr/lib/dex-language-tool"
for f in Startup Normal/Tabsend Compatibility/Tabsend tabsend-cli dexio-sim; do
    [ -x "$app/$f" ] || fail "$f missing or not executable"
    file -b "$app/$f" | grep -q "ELF" || fail "$f is not a program"
    file -b "$app/$f" | grep -q "not stripped" && fail "$f carries debug symbols"
done
for f in LanTable.ini Normal/LanTable.ini Normal/harrow.ico Compatibility/LanTable.ini \
         Compatibility/harrow.ico examples/english.ini; do
    [ -f "$app/$f" ] || fail "$f missing"
done
grep -q "^LanTotalNum=0" "$app/LanTable.ini" || fail "the initial table is not a reset one"
cmp -s "$app/LanTable.ini" "$app/Normal/LanTable.ini" || fail "the tables differ"
[ -x "$root/usr/bin/dex-language-tool" ] || fail "start script missing"
grep -q 'dirname "$self")/../lib/dex-language-tool' "$root/usr/bin/dex-language-tool" ||
    fail "the start script does not find the program folder"

entry="$root/usr/share/applications/dex-language-tool.desktop"
[ -f "$entry" ] || fail "desktop entry missing"
value() { sed -n "s/^$1=//p" "$entry"; }
[ "$(value Type)" = Application ] || fail "desktop entry: Type"
[ "$(value Exec)" = dex-language-tool ] || fail "desktop entry: Exec"
[ "$(value Terminal)" = false ] || fail "desktop entry: Terminal"
[ -f "$root/usr/share/icons/hicolor/64x64/apps/$(value Icon).png" ] ||
    fail "desktop entry: the icon is not in the package"
if command -v desktop-file-validate >/dev/null; then
    desktop-file-validate "$entry" || fail "desktop entry does not validate"
fi

depends=$(dpkg-deb -f "$deb" Depends)
for lib in libqt6widgets6 libqt6gui6 libqt6core6 libqt6serialport6 fonts-dejavu-core; do
    echo "$depends" | grep -q "$lib" || fail "Depends lacks $lib: $depends"
done

# The .tar.gz holds the same files.
diff <(dpkg-deb -c "$deb" | awk '{print $6}' | sed 's|^\./usr/||; s|/$||' | grep -v '^\.\?$' | sort) \
     <(tar -tzf "$tgz" | sed 's|^[^/]*/||; s|/$||' | grep -v '^$' | sort) >/dev/null ||
    fail "the .deb and the .tar.gz hold different files"

# tabsend-cli and dexio-sim on the PATH: links into the program folder, in both packages.
# (Lists and pages are read whole before grep -q, which would stop a pipe early.)
tgz_list=$(tar -tvzf "$tgz")
for p in tabsend-cli dexio-sim; do
    [ -L "$root/usr/bin/$p" ] || fail "usr/bin/$p is not a link"
    [ "$(readlink "$root/usr/bin/$p")" = "../lib/dex-language-tool/$p" ] ||
        fail "usr/bin/$p points at $(readlink "$root/usr/bin/$p")"
    grep -q "/bin/$p -> \.\./lib/dex-language-tool/$p\$" <<<"$tgz_list" ||
        fail "the .tar.gz has no bin/$p link into the program folder"
    "$root/usr/bin/$p" --help >"$root/help.out" 2>&1 || fail "usr/bin/$p --help failed"
    grep -q "^Usage: $p" "$root/help.out" || fail "usr/bin/$p --help: $(head -3 "$root/help.out")"
done

# Man pages where man looks, made from their sources.
for p in tabsend-cli dexio-sim; do
    page="$root/usr/share/man/man1/$p.1.gz"
    [ -f "$page" ] || fail "man page $p(1) missing"
    roff=$(zcat "$page")
    grep -q "^\.TH \"$p\" \"1\"" <<<"$roff" || fail "$p.1.gz is not a man page"
    if command -v man >/dev/null; then
        shown=$(MANWIDTH=100 man -l "$page" 2>/dev/null)
        grep -q "^SYNOPSIS" <<<"$shown" || fail "man -l $p.1.gz shows no page"
    fi
done
zcat "$root/usr/share/man/man1/tabsend-cli.1.gz" | sed 's/\\&//g; s/\\-/-/g' | grep "dex-language-tool/LanTable.ini" >/dev/null ||
    fail "tabsend-cli(1) does not say which table is used"

# The completion where bash-completion's loader looks for it, and what it offers.
completion="$root/usr/share/bash-completion/completions/tabsend-cli"
[ -f "$completion" ] || fail "bash completion of tabsend-cli missing"
if [ -f /usr/share/bash-completion/bash_completion ]; then
    XDG_DATA_DIRS="$root/usr/share" bash -c \
        'source /usr/share/bash-completion/bash_completion; __load_completion tabsend-cli &&
         complete -p tabsend-cli' | grep "_tabsend_cli" >/dev/null ||
        fail "bash-completion does not load the completion from usr/share"
fi
bash "$here/completion_test.sh" "$completion" >/dev/null || fail "the completion offers wrong words"

# An ordinary user's tabsend-cli in the installed folder, which that user cannot write: without
# --table the table of the user's working copy, made on the way and named; --table wins; the
# start script then keeps that table. As root the commands run as nobody; otherwise the
# program folder is made read-only.
app="$root/usr/lib/dex-language-tool"
chmod 755 "$root"
if [ "$(id -u)" -eq 0 ]; then
    as_user() { setpriv --reuid=65534 --regid=65534 --clear-groups "$@"; }
else
    chmod -R a-w "$app"
    as_user() { "$@"; }
fi
user_home() {  # a fresh HOME the user owns
    local h
    h=$(mktemp -d "$root/home.XXXXXX")
    chmod 755 "$h"
    [ "$(id -u)" -ne 0 ] || chown 65534:65534 "$h"
    echo "$h"
}
run_cli() {  # home, xdg (may be ""), arguments...
    local home="$1" xdg="$2"; shift 2
    as_user env -i PATH="$root/usr/bin:/usr/bin:/bin" HOME="$home" ${xdg:+XDG_DATA_HOME="$xdg"} \
        tabsend-cli "$@" >"$home/out" 2>&1
}
initial="$root/initial.ini"
cp "$app/LanTable.ini" "$initial"
english="$app/examples/english.ini"

home=$(user_home)
table="$home/.local/share/dex-language-tool/LanTable.ini"
run_cli "$home" "" --help || fail "installed tabsend-cli --help failed"
grep -qF "Without --table the table is $table" "$home/out" || fail "--help does not name $table"
run_cli "$home" "" compile --slot1 "$english" || fail "installed compile failed: $(cat "$home/out")"
grep -qxF "Table written: $table" "$home/out" || fail "the compile did not say where: $(cat "$home/out")"
grep -q "^LanTotalNum=1" "$table" || fail "the user's table was not written"
cmp -s "$app/LanTable.ini" "$initial" || fail "the installed table changed"
copy=$(as_user env -i PATH=/usr/bin:/bin HOME="$home" "$root/usr/bin/dex-language-tool" --prepare) ||
    fail "the start script failed after a compile"
[ "$copy" = "$(dirname "$table")" ] || fail "the start script keeps its copy in $copy, not beside $table"
grep -q "^LanTotalNum=1" "$table" || fail "the start script replaced the user's table"

home=$(user_home)
run_cli "$home" "$home/data" compile --slot1 "$english" || fail "compile with XDG_DATA_HOME failed"
grep -qxF "Table written: $home/data/dex-language-tool/LanTable.ini" "$home/out" ||
    fail "XDG_DATA_HOME not followed: $(cat "$home/out")"

home=$(user_home)
run_cli "$home" "" compile --slot1 "$english" --table "$home/given.ini" ||
    fail "compile --table failed: $(cat "$home/out")"
grep -qxF "Table written: $home/given.ini" "$home/out" || fail "--table: $(cat "$home/out")"
grep -q "^LanTotalNum=1" "$home/given.ini" || fail "--table: the given table was not written"
[ ! -e "$home/.local/share/dex-language-tool" ] || fail "--table still made the working copy"

# An unpacked .tar.gz is the user's own folder: the table stays beside the program, also when
# tabsend-cli is started through bin/.
mkdir "$root/tgz"
tar -xzf "$tgz" -C "$root/tgz"
tbin=$(echo "$root"/tgz/*/bin)
out=$(cd "$root" && HOME="$root/nohome" "$tbin/tabsend-cli" compile --slot1 "$english") ||
    fail "compile from the unpacked .tar.gz failed: $out"
tapp=$(cd "$tbin/../lib/dex-language-tool" && pwd)
grep -qxF "Table written: $tapp/LanTable.ini" <<<"$out" ||
    fail "the unpacked .tar.gz did not keep the table beside the program: $out"
[ ! -e "$root/nohome" ] || fail "the unpacked .tar.gz made a working copy"

echo "package check: $(basename "$deb") $(du -h "$deb" | cut -f1), $(basename "$tgz") $(du -h "$tgz" | cut -f1)"
