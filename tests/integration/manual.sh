#!/bin/sh
# The manual pages: each is clean under mandoc's lint and groff's warnings (man --warnings), is
# installed by cmake --install, and the engine's page names every option the engine accepts
# (read from engine --help, so a new option cannot be left out of the manual).
. "$2/tests/integration/lib/harness.sh" "$1"
src=$(cd "$2" && pwd)
pages="engine.6 engine-asm.1 engine-disasm.1 engine-archive.1"

for page in $pages; do
    file="$src/docs/man/$page"
    checks=$((checks + 1))
    out=$(mandoc -Tlint -W warning "$file" 2>&1) || fail "mandoc -Tlint $page: $out"
    checks=$((checks + 1))
    out=$(LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z "$file" 2>&1 >/dev/null)
    [ -z "$out" ] || fail "man --warnings $page: $out"
done

prefix="$WORK/prefix"
checks=$((checks + 1))
cmake --install "$build" --prefix "$prefix" >"$WORK/install.log" 2>&1 || fail "cmake --install: $(cat "$WORK/install.log")"
for page in $pages; do
    checks=$((checks + 1))
    cmp -s "$src/docs/man/$page" "$prefix/share/man/man${page##*.}/$page" || fail "not installed: $page"
done
checks=$((checks + 1))
MANPATH="$prefix/share/man" man -w engine 2>/dev/null | grep -q "$prefix/share/man/man6/engine.6" ||
    fail "man -w engine does not find the installed page"

# Every option and hotkey of --help, in the rendered page.
MANWIDTH=200 man -l "$src/docs/man/engine.6" 2>/dev/null | col -b >"$WORK/engine.txt"
err=$(cat "$WORK/engine.txt")
for word in $("$ENGINE" --help | grep -oE -- '(^| )--?[a-zA-Z][a-z-]*|Alt\+[A-Za-z]+|ENGINE_[A-Z_]+' | sort -u); do
    expect_err "engine(6)" "$word"
done
finish
