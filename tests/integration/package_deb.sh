#!/bin/sh
# The Debian package made by cpack from the build folder: it holds the engine, the tools, the demo,
# the manual pages, the desktop entry, the icon, the metainfo and the plug-in header; it depends on
# the package of every shared library the engine links; unpacked into a scratch root, the engine
# there plays the demo there without a display.
. "$2/tests/integration/lib/harness.sh" "$1"
src=$(cd "$2" && pwd)

checks=$((checks + 1))
cpack -G DEB --config "$build/CPackConfig.cmake" -B "$WORK/pkg" >"$WORK/cpack.log" 2>&1 ||
    fail "cpack: $(cat "$WORK/cpack.log")"
deb=$(ls "$WORK"/pkg/engine_*.deb 2>/dev/null | head -n 1)
checks=$((checks + 1))
[ -n "$deb" ] || { fail "no package written: $(cat "$WORK/cpack.log")"; finish; }

dpkg-deb -c "$deb" | awk '{ print $6 }' >"$WORK/contents.txt"
for f in usr/bin/engine usr/bin/engine-asm usr/bin/engine-disasm usr/bin/engine-archive \
         usr/include/engine_plugin.h usr/share/engine/demo/initial.kxp usr/share/engine/demo/data.kxp \
         usr/share/engine/demo/config.txt usr/share/applications/engine.desktop \
         usr/share/icons/hicolor/scalable/apps/engine.svg \
         usr/share/metainfo/io.github.engine.engine.metainfo.xml \
         usr/share/man/man6/engine.6 usr/share/man/man1/engine-asm.1 usr/share/man/man1/engine-disasm.1 \
         usr/share/man/man1/engine-archive.1; do
    checks=$((checks + 1))
    grep -qx "\./$f" "$WORK/contents.txt" || fail "not in the package: $f"
done

# Every library the engine and the tools link belongs to a package named in Depends, found here
# by dpkg -S rather than by the packaging rules.
depends=$(dpkg-deb -f "$deb" Depends)
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
for bin in engine engine-asm engine-archive; do
    for lib in $(readelf -d "$build/$bin" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'); do
        owner=$(dpkg -S "*/$multiarch/$lib" 2>/dev/null | head -n 1 | cut -d: -f1)
        [ -n "$owner" ] || { fail "$bin links $lib, which no package holds"; continue; }
        checks=$((checks + 1))
        printf '%s\n' "$depends" | tr ',|' '\n\n' | sed 's/^ *//; s/ .*//' | grep -qx "$owner" ||
            fail "$bin links $lib of $owner, which Depends lacks: $depends"
    done
done
for font in fonts-ipafont-gothic fonts-ipafont-mincho; do
    checks=$((checks + 1))
    printf '%s' "$depends" | grep -q "$font" || fail "Depends lacks $font: $depends"
done

# Unpacked into a scratch root, started from elsewhere without a game folder: the installed demo.
root="$WORK/root"
checks=$((checks + 1))
dpkg -x "$deb" "$root" || fail "dpkg -x"
(cd "$WORK" && env ENGINE_MAX_FRAMES=30 ENGINE_FRAME_MS=16 ENGINE_DUMP_SCREEN="$WORK/demo.bmp" \
    "$root/usr/bin/engine" --report "$WORK/report.txt" >/dev/null 2>"$WORK/stderr.txt")
status=$?
err=$(cat "$WORK/stderr.txt")
expect_status "the packaged engine plays the packaged demo until the frame limit" 3
err=$(cat "$WORK/report.txt" 2>/dev/null)
expect_err "the packaged demo was chosen" "game folder: $(realpath "$root/usr/share/engine/demo")"
checks=$((checks + 1))
[ -s "$WORK/demo.bmp" ] || fail "no screen dumped"
checks=$((checks + 1))
"$root/usr/bin/engine-archive" list "$root/usr/share/engine/demo/data.kxp" >/dev/null || fail "packaged engine-archive"

# The desktop entry opens a folder given to it; the metainfo is valid and names this version.
entry="$root/usr/share/applications/engine.desktop"
meta="$root/usr/share/metainfo/io.github.engine.engine.metainfo.xml"
for line in 'Exec=engine %f' 'MimeType=inode/directory;'; do
    checks=$((checks + 1))
    grep -qxF "$line" "$entry" || fail "desktop entry lacks $line"
done
checks=$((checks + 1))
out=$(desktop-file-validate "$entry" 2>&1) || fail "desktop-file-validate: $out"
checks=$((checks + 1))
out=$(appstreamcli validate --no-net "$meta" 2>&1) || fail "appstreamcli validate: $out"
version=$(sed -n 's/^project(engine VERSION \([0-9.]*\).*/\1/p' "$src/CMakeLists.txt")
checks=$((checks + 1))
grep -q "<release version=\"$version\"" "$meta" || fail "the metainfo has no release $version"
checks=$((checks + 1))
grep -qF '<launchable type="desktop-id">engine.desktop</launchable>' "$meta" || fail "metainfo launchable"
finish
