#!/bin/sh
# The command line, parsed the GNU way: long options with "=" or a separate value, short forms,
# options before or after the game folder, "--" before a folder that starts with "-"; every wrong
# option or value ends with one line naming it and status 2; --help and --version.
. "$2/tests/integration/lib/harness.sh" "$1"
src=$(cd "$2" && pwd)

g=$(new_game cli)
script "$g" initial.ksb <<'SRC'
    set_frame_end 1
top:
    jump top
SRC
printf 'W:640\r\nH:480\r\n' >"$g/config.txt"
cp -R "$g" "$WORK/-dash"

# Accepted lines (GAME stands for the game folder, run from $WORK) | the line expected on stderr
# besides the frame limit ("-": none). A 640 x 480 game at scale 2 does not fit the dummy display's
# 1024 x 768, so that line shows the scale was read.
fit="engine: --scale 2 does not fit the 1024 x 768 display; using --scale 1"
while IFS='|' read -r args line; do
    # shellcheck disable=SC2086
    (cd "$WORK" && env ENGINE_MAX_FRAMES=2 "$ENGINE" $(echo $args | sed "s|GAME|$g|") \
        >"$WORK/stdout.txt" 2>"$WORK/stderr.txt")
    status=$?
    err=$(cat "$WORK/stderr.txt")
    expect_status "$args" 3
    if [ "$line" = - ]; then
        expect_no_err "$args" "does not fit"
    else
        expect_err "$args" "$line"
    fi
done <<CASES
--scale=2 GAME|$fit
--scale 2 GAME|$fit
-s 2 GAME|$fit
-s2 GAME|$fit
-fs2 GAME|$fit
GAME --scale 2|$fit
-f -s 2 GAME|$fit
-s 2 -s 1 GAME|-
--fullscreen --window GAME|-
-fw GAME|-
--filter=nearest GAME|-
--filter linear GAME|-
--filter=sharp --scale=2 GAME|$fit
--allow-programs --trust-game GAME|-
-- -dash|-
--scale 2 -- -dash|$fit
CASES

# Refused lines | the one line on stderr. Nothing starts: no window, no frame.
while IFS='|' read -r args line; do
    # shellcheck disable=SC2086
    (cd "$WORK" && env ENGINE_MAX_FRAMES=2 "$ENGINE" $(echo $args | sed "s|GAME|$g|") \
        >"$WORK/stdout.txt" 2>"$WORK/stderr.txt")
    status=$?
    err=$(cat "$WORK/stderr.txt")
    expect_status "$args" 2
    checks=$((checks + 1))
    [ "$err" = "$line (engine --help lists the options)" ] || fail "$args: stderr '$err', expected '$line ...'"
done <<'CASES'
--scale=x GAME|engine: --scale takes a whole number from 1 to 16, not 'x'
--scale 17 GAME|engine: --scale takes a whole number from 1 to 16, not '17'
-s 0 GAME|engine: -s takes a whole number from 1 to 16, not '0'
-s 2x GAME|engine: -s takes a whole number from 1 to 16, not '2x'
GAME --scale|engine: --scale needs a value
GAME -s|engine: -s needs a value
--filter=soft GAME|engine: --filter takes nearest, linear or sharp, not 'soft'
--filter=Nearest GAME|engine: --filter takes nearest, linear or sharp, not 'Nearest'
GAME --filter|engine: --filter needs a value
GAME --report|engine: --report needs a value
--report= GAME|engine: --report needs a file name
--fullscreen=yes GAME|engine: --fullscreen takes no value
--trust-game=1 GAME|engine: --trust-game takes no value
--bogus GAME|engine: unknown option --bogus
-x GAME|engine: unknown option -x
-fx GAME|engine: unknown option -x
-dash|engine: unknown option -d
GAME GAME|engine: only one game folder can be given
CASES

# The report option in its three spellings writes the report where it says.
for form in "--report=r1.txt" "--report r2.txt" "-r r3.txt"; do
    file=${form##*[= ]}
    (cd "$WORK" && env ENGINE_MAX_FRAMES=2 "$ENGINE" $form "$g" >/dev/null 2>&1)
    checks=$((checks + 1))
    grep -q "^game folder: $g" "$WORK/$file" 2>/dev/null || fail "$form: no report in $WORK/$file"
done

# --help: one screen of at most 80 columns that names every option, every hotkey and every test
# variable the engine reads (taken from the sources, so a new one cannot be left out).
"$ENGINE" --help >"$WORK/help.txt"
status=$?
err=$(cat "$WORK/help.txt")
expect_status "--help" 0
checks=$((checks + 1))
lines=$(wc -l <"$WORK/help.txt")
[ "$lines" -le 30 ] || fail "--help has $lines lines"
checks=$((checks + 1))
awk 'length > 80 { bad = 1 } END { exit bad }' "$WORK/help.txt" || fail "--help has lines over 80 columns"
vars=$(grep -rhoE 'getenv\("ENGINE_[A-Z_]+"' "$src/src" | sed 's/getenv("//; s/"$//' | sort -u)
checks=$((checks + 1))
[ -n "$vars" ] || fail "no ENGINE_ variables found in the sources"
for word in --fullscreen -f, --window -w, --scale=N -s, --filter=NAME nearest linear sharp \
            --report=FILE -r, --allow-programs --trust-game --help -h, --version -V, \
            Alt+Enter Alt+P Alt+M Alt+F Alt+C XDG_DATA_HOME XDG_CONFIG_HOME XDG_PICTURES_DIR $vars; do
    expect_err "--help" "$word"
done

# --version: the engine's version and the libraries', compared with what the system says.
"$ENGINE" --version >"$WORK/version.txt"
status=$?
err=$(cat "$WORK/version.txt")
expect_status "--version" 0
expect_err "--version" "engine $(sed -n 's/^project(engine VERSION \([0-9.]*\).*/\1/p' "$src/CMakeLists.txt")"
if command -v sdl2-config >/dev/null 2>&1; then
    expect_err "--version" "SDL $(sdl2-config --version)"
fi
freetype=$(dpkg-query -W -f='${Version}' libfreetype6 2>/dev/null | sed 's/[+-].*//')
[ -n "$freetype" ] && expect_err "--version" "FreeType $freetype"
if command -v pkg-config >/dev/null 2>&1; then
    for lib in libavcodec libavformat libavutil libswresample libswscale; do
        expect_err "--version" "$lib $(pkg-config --modversion $lib)"
    done
fi
finish
