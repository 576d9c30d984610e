#!/bin/sh
# Images of any size memory allows, through the real engine: a staff-roll picture 20,000 pixels
# tall and a strip 20,000 wide load as images and are written back with
# the same pixels; a layer of 16,500 x 4 is made.
. "$2/tests/integration/lib/harness.sh" "$1"

g=$(new_game sizes)
# roll.bmp: 640 x 20,000, strip.bmp: 20,000 x 3; 24-bit, every pixel a different colour pattern.
python3 - "$g" <<'PY'
import struct, sys
def bmp(path, width, height):
    row = (3 * width + 3) & ~3
    data = bytearray(row * height)
    for y in range(height):
        for x in range(width):
            at = y * row + 3 * x
            data[at:at + 3] = bytes(((x * 7 + y) & 255, (y * 3) & 255, (x ^ y) & 255))
    info = struct.pack('<IiiHHIIiiII', 40, width, height, 1, 24, 0, len(data), 2835, 2835, 0, 0)
    head = b'BM' + struct.pack('<IHHI', 14 + len(info) + len(data), 0, 0, 14 + len(info))
    open(path, 'wb').write(head + info + data)
bmp(sys.argv[1] + '/roll.bmp', 640, 20000)
bmp(sys.argv[1] + '/strip.bmp', 20000, 3)
PY
script "$g" initial.ksb <<'SRC'
    load_file 10, "roll.bmp", 0, 1
    run_file "roll kind", _is[0], 1, ()
    buffer_info 10
    run_file "roll size", _is[1] * 100000 + _is[2], 1, ()
    save_image 10, "roll_copy.bmp"
    load_file 11, "strip.bmp", 0, 1
    run_file "strip kind", _is[0], 1, ()
    save_image 11, "strip_copy.bmp"
    create_colour 12, 10, 20, 30
    create_layer 13, 16500, 4, 3 * 256 + 12, 0
    buffer_info 13
    run_file "layer", _is[0] * 100000 + _is[4], 1, ()
    end
SRC
play "$g" ENGINE_DIALOGS=yes,yes,yes,yes,yes
expect_status "long images" 0
expect_err "a tall picture is an image" "Filename = roll kind\nFileNo = 2"
expect_err "all of its height" "Filename = roll size\nFileNo = 64020000"
expect_err "a wide picture is an image" "Filename = strip kind\nFileNo = 2"
expect_err "a layer of 16,500 x 4 is made" "Filename = layer\nFileNo = 716500"
# The written copies hold the pictures' pixels, row for row.
for name in roll strip; do
    checks=$((checks + 1))
    result=$(python3 - "$g/$name.bmp" "$g/${name}_copy.bmp" <<'PY'
import struct, sys
def pixels(path):
    b = open(path, 'rb').read()
    offset, = struct.unpack_from('<I', b, 10)
    width, height, _, bits = struct.unpack_from('<iiHH', b, 18)
    return (width, height, bits), b[offset:offset + ((3 * width + 3) & ~3) * abs(height)]
a, b = pixels(sys.argv[1]), pixels(sys.argv[2])
print('same' if a == b and len(a[1]) > 0 else 'differ: %s / %s' % (a[0], b[0]))
PY
)
    [ "$result" = same ] || fail "$name: the written copy $result"
done
finish
