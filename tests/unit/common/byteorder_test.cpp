// The byte-order helpers against byte patterns worked out by hand: every reader on bytes whose
// high bits are set (so sign extension or a lost shift shows), every writer and appender back to
// the same bytes.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "common/byteorder.h"

namespace {

const uint8_t BYTES[] = {0x81, 0x02, 0xF3, 0x84, 0x55};

TEST(ByteOrder, ReadersTakeTheBytesInTheirOrder) {
    struct Case {
        const char* what;
        uint32_t got, want;
    };
    const Case cases[] = {
        {"le16", le16(BYTES), 0x0281},
        {"le32", le32(BYTES), 0x84F30281},
        {"le32 at 1", le32(BYTES + 1), 0x5584F302},
        {"be16", be16(BYTES), 0x8102},
        {"be24", be24(BYTES), 0x8102F3},
        {"be24 at 2", be24(BYTES + 2), 0xF38455},
        {"be32", be32(BYTES), 0x8102F384},
    };
    for (const Case& c : cases) EXPECT_EQ(c.got, c.want) << c.what;
    EXPECT_EQ(le16_signed(BYTES + 2), -31501);  // 0x84F3 - 0x10000
    EXPECT_EQ(le16_signed(BYTES), 641);         // 0x0281
}

TEST(ByteOrder, WritersAndAppendersLayTheBytesOut) {
    uint8_t out[6] = {0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE};
    put_le16(out + 1, 0x12345678);  // only the low 16 bits; the neighbours are left alone
    EXPECT_EQ(std::vector<uint8_t>(out, out + 6), (std::vector<uint8_t>{0xEE, 0x78, 0x56, 0xEE, 0xEE, 0xEE}));
    put_le32(out + 1, 0x84F30281);
    EXPECT_EQ(std::vector<uint8_t>(out, out + 6), (std::vector<uint8_t>{0xEE, 0x81, 0x02, 0xF3, 0x84, 0xEE}));
    put_be32(out + 1, 0x84F30281);
    EXPECT_EQ(std::vector<uint8_t>(out, out + 6), (std::vector<uint8_t>{0xEE, 0x84, 0xF3, 0x02, 0x81, 0xEE}));

    std::vector<uint8_t> v = {0x07};
    append_le16(v, 0xABCD1234);
    append_le32(v, 0x84F30281);
    append_be16(v, 0xABCD1234);
    append_be32(v, 0x84F30281);
    EXPECT_EQ(v, (std::vector<uint8_t>{0x07, 0x34, 0x12, 0x81, 0x02, 0xF3, 0x84, 0x12, 0x34, 0x84, 0xF3, 0x02, 0x81}));
}

}  // namespace
