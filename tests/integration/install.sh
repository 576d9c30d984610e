#!/bin/sh
# cmake --install of the build folder: into a prefix and staged through DESTDIR; the installed
# engine finds the installed demo game relative to itself, the installed tools work, the desktop
# entry and the icon are in place.
. "$2/tests/integration/lib/harness.sh" "$1"
src=$(cd "$2" && pwd)

prefix="$WORK/prefix"
checks=$((checks + 1))
cmake --install "$build" --prefix "$prefix" >"$WORK/install.log" 2>&1 || fail "cmake --install: $(cat "$WORK/install.log")"
for f in bin/engine bin/engine-asm bin/engine-disasm bin/engine-archive \
         share/applications/engine.desktop share/icons/hicolor/scalable/apps/engine.svg \
         share/metainfo/io.github.engine.engine.metainfo.xml share/man/man6/engine.6 \
         share/man/man1/engine-asm.1 share/man/man1/engine-disasm.1 share/man/man1/engine-archive.1; do
    checks=$((checks + 1))
    [ -f "$prefix/$f" ] || fail "not installed: $f"
done
# Exactly the game's files: a save a player left in the build's demo folder is not shipped.
checks=$((checks + 1))
got=$(cd "$prefix/share/engine/demo" 2>/dev/null && ls | tr '\n' ' ')
[ "$got" = "config.txt data.kxp initial.kxp " ] || fail "installed demo folder holds: '$got'"
if [ -f "$src/include/engine_plugin.h" ]; then
    checks=$((checks + 1))
    cmp -s "$src/include/engine_plugin.h" "$prefix/include/engine_plugin.h" || fail "plug-in header not installed"
fi
if command -v desktop-file-validate >/dev/null 2>&1; then
    checks=$((checks + 1))
    out=$(desktop-file-validate "$prefix/share/applications/engine.desktop" 2>&1) || fail "desktop entry: $out"
fi
checks=$((checks + 1))
python3 -c 'import sys, xml.dom.minidom as m; d = m.parse(sys.argv[1]); sys.exit(d.documentElement.tagName != "svg")' \
    "$prefix/share/icons/hicolor/scalable/apps/engine.svg" || fail "the icon is not an SVG document"

# Started without a game folder, from anywhere, the installed engine plays the installed demo; the
# porting report names the folder it chose.
run_installed() {  # ENGINE_PATH REPORT
    (cd "$WORK" && env ENGINE_MAX_FRAMES=5 ENGINE_FRAME_MS=16 "$1" --report "$2" >/dev/null 2>"$WORK/stderr.txt")
    status=$?
    err=$(cat "$WORK/stderr.txt")
}
run_installed "$prefix/bin/engine" "$WORK/prefix-report.txt"
expect_status "installed engine runs frames on the demo until the limit" 3
err=$(cat "$WORK/prefix-report.txt" 2>/dev/null)
expect_err "installed demo chosen" "game folder: $(realpath "$prefix/share/engine/demo")"

# Staged with DESTDIR under another prefix and run from the staging folder: the lookup is relative
# to the executable, not to the prefix it was configured with.
stage="$WORK/stage"
checks=$((checks + 1))
DESTDIR="$stage" cmake --install "$build" --prefix /opt/engine >"$WORK/install.log" 2>&1 ||
    fail "DESTDIR install: $(cat "$WORK/install.log")"
run_installed "$stage/opt/engine/bin/engine" "$WORK/stage-report.txt"
expect_status "staged engine runs the staged demo" 3
err=$(cat "$WORK/stage-report.txt" 2>/dev/null)
expect_err "staged demo chosen" "game folder: $(realpath "$stage/opt/engine/share/engine/demo")"

# A game folder given on the command line still wins.
g=$(new_game given)
script "$g" initial.ksb <<'SRC'
    end
SRC
"$prefix/bin/engine" "$g" --report "$WORK/given-report.txt" 2>/dev/null
status=$?
expect_status "a given game folder runs" 0
err=$(cat "$WORK/given-report.txt" 2>/dev/null)
expect_err "given folder chosen" "game folder: $g"

# The installed tools: assemble, disassemble and assemble again to the same bytes; pack an archive.
cat >"$WORK/t.src" <<'SRC'
start:
    eval _is[1] = 6 * 7
    jump_if_true _is[1] == 42, done
    run_file "never.ksb", 0, 1, ()
done:
    end
SRC
checks=$((checks + 1))
"$prefix/bin/engine-asm" "$WORK/t.src" -o "$WORK/t.ksb" &&
    "$prefix/bin/engine-disasm" "$WORK/t.ksb" >"$WORK/t2.src" &&
    "$prefix/bin/engine-asm" "$WORK/t2.src" -o "$WORK/t2.ksb" &&
    cmp -s "$WORK/t.ksb" "$WORK/t2.ksb" || fail "installed engine-asm/engine-disasm round trip"
checks=$((checks + 1))
(cd "$WORK" && "$prefix/bin/engine-archive" create --named --compress "$WORK/t.kvs" t.ksb t.src >/dev/null &&
    "$prefix/bin/engine-archive" list "$WORK/t.kvs" >"$WORK/list.txt") || fail "installed engine-archive"
err=$(cat "$WORK/list.txt" 2>/dev/null)
expect_err "archive lists its entries" "t.ksb"
checks=$((checks + 1))
"$prefix/bin/engine" --version | grep -q '^engine [0-9]' || fail "engine --version"
finish
