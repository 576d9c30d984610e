// Compressed archive entries: the token stream, block-wise decoding, reading in pieces, rewinding,
// and malformed streams.
#include <gtest/gtest.h>

#include <cstdlib>

#include "common/byteorder.h"
#include "files/files.h"
#include "files_test_util.h"

namespace {

// A plain byte-by-byte decoder written from the token table, to check the engine's block decoder
// against. Input past the stream's end reads as zero; a copy from before the start gives zero.
Bytes reference_decode(const Bytes& s, size_t size) {
    Bytes out;
    size_t i = 0;
    auto in = [&]() -> uint32_t { return i < s.size() ? s[i++] : (++i, 0u); };
    auto in16 = [&]() { uint32_t a = in(); return a << 8 | in(); };
    auto in32 = [&]() { uint32_t a = in16(); return a << 16 | in16(); };
    while (out.size() < size) {
        uint32_t c = in(), len, dist = 0;
        if (c <= 0x1C) len = c + 1;
        else if (c == 0x1D) len = in() + 30;
        else if (c == 0x1E) len = in16() + 286;
        else if (c == 0x1F) len = in32();
        else if (c <= 0x3F) { len = (c & 3) + 3; dist = ((c >> 2) & 7) + 1; }
        else if (c <= 0x5F) { len = (c & 0x1F) + 7; dist = in() + 1; }
        else if (c <= 0x7F) {
            dist = ((c & 0x1F) << 8 | in()) + 1;
            uint32_t e = in();
            len = e <= 253 ? e + 7 : (e == 254 ? in16() + 261 : in32() + 3);
        } else { len = ((c >> 5) & 3) + 3; dist = ((c & 0x1F) << 8 | in()) + 1; }
        for (uint32_t k = 0; k < len && out.size() < size; ++k) {
            if (dist == 0) out.push_back(static_cast<uint8_t>(in()));
            else out.push_back(out.size() >= dist ? out[out.size() - dist] : 0);
        }
    }
    return out;
}

// Writes one compressed entry as entry 1 of a numbered archive and opens it.
ResourceFile* open_compressed(const GameDir& game, uint32_t size, const Bytes& stream) {
    put_file(game / "c.kxp", numbered_archive({compressed(size, stream)}));
    return resource_open("c.kxp", 1);
}

Bytes decode_via_engine(const GameDir& game, uint32_t size, const Bytes& stream, uint32_t piece) {
    ResourceFile* f = open_compressed(game, size, stream);
    if (!f) return {};
    Bytes out = read_all(f, piece);
    resource_close(f);
    return out;
}

Bytes text(const std::string& s) { return Bytes(s.begin(), s.end()); }

TEST(CompressedEntry, TokenForms) {
    GameDir game;
    Bytes lit300 = noise(300, 5);
    Bytes lit5000 = noise(5000, 6);
    struct Case {
        const char* what;
        Bytes stream;
        Bytes expected;
    };
    std::vector<Case> cases = {
        {"literal 3 then copy 6 at distance 3", {0x02, 'a', 'b', 'c', 0x2B}, text("abcabcabc")},
        {"literal 1 then copy 3 at distance 1", {0x00, 0x41, 0x20}, text("AAAA")},
        {"copy 7..38 with a one-byte distance", {0x01, 'x', 'y', 0x43, 0x01}, text("xyxyxyxyxyxy")},
        {"short form with a 13-bit distance", {0x01, 'p', 'q', 0xE0, 0x01}, text("pqpqpqpq")},
        {"long copy with a two-byte length", {0x00, 'z', 0x60, 0x00, 0xFE, 0x00, 0x01}, Bytes(263, 'z')},
        {"long copy with a four-byte length", {0x00, 'z', 0x60, 0x00, 0xFF, 0, 0, 0, 2}, Bytes(6, 'z')},
    };
    {
        Case c{"literal 300 as 0x1E 0x00 0x0E", {0x1E, 0x00, 0x0E}, lit300};
        append(c.stream, lit300);
        cases.push_back(c);
        Case d{"literal 300 as 285 + 15", {0x1D, 0xFF}, lit300};
        d.stream.insert(d.stream.end(), lit300.begin(), lit300.begin() + 285);
        d.stream.push_back(0x0E);
        d.stream.insert(d.stream.end(), lit300.begin() + 285, lit300.end());
        cases.push_back(d);
        Case e{"literal with a four-byte count", {0x1F, 0, 0, 1, 0x2C}, lit300};
        append(e.stream, lit300);
        cases.push_back(e);
    }
    {
        // Copy of length 40 at distance 5000: distance field 4999 = 0x1387, e = 33.
        Case c{"copy 40 at distance 5000", {0x1F, 0, 0, 0x13, 0x88}, lit5000};
        append(c.stream, lit5000);
        append(c.stream, Bytes{0x73, 0x87, 0x21});
        c.expected.insert(c.expected.end(), lit5000.begin(), lit5000.begin() + 40);
        cases.push_back(c);
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(decode_via_engine(game, static_cast<uint32_t>(c.expected.size()), c.stream, 4096),
                  c.expected);
        EXPECT_EQ(reference_decode(c.stream, c.expected.size()), c.expected);
    }
}

// 200,000 bytes decode in two blocks of 131,072 and 68,928 bytes. One copy runs across the block
// boundary and another, in the second block, reaches 8,192 bytes back into the first.
TEST(CompressedEntry, TwoBlocksInPiecesAndAfterRewind) {
    GameDir game;
    Bytes r1 = noise(131000, 1), r2 = noise(1000, 2), r3 = noise(67540, 3);
    Bytes stream = {0x1F, 0x00, 0x01, 0xFF, 0xB8};  // literal 131,000
    append(stream, r1);
    append(stream, Bytes{0x73, 0x87, 193});  // copy 200 at distance 5000
    append(stream, Bytes{0x1E, 0x02, 0xCA});  // literal 1000 = 714 + 286
    append(stream, r2);
    append(stream, Bytes{0x7F, 0xFF, 253});  // copy 260 at distance 8192
    append(stream, Bytes{0x1F, 0x00, 0x01, 0x07, 0xD4});  // literal 67,540
    append(stream, r3);

    Bytes expected = r1;
    expected.insert(expected.end(), r1.begin() + 126000, r1.begin() + 126200);
    append(expected, r2);
    expected.insert(expected.end(), r1.begin() + 124008, r1.begin() + 124268);  // 132,200 - 8,192
    append(expected, r3);
    ASSERT_EQ(expected.size(), 200000u);

    ResourceFile* f = open_compressed(game, 200000, stream);
    ASSERT_NE(f, nullptr);
    uint8_t byte;
    ASSERT_EQ(resource_read(f, &byte, 1), 1u);
    EXPECT_EQ(f->decoded_avail, 131071u);  // the first block holds 131,072 bytes
    Bytes first = {byte};
    Bytes rest(131072);
    ASSERT_EQ(resource_read(f, rest.data(), 131072), 131072u);
    EXPECT_EQ(f->decoded_avail, 68927u);  // the second one the other 68,928
    resource_rewind(f);

    for (uint32_t piece : {1u, 1000u, 200000u, 300000u}) {
        SCOPED_TRACE(piece);
        Bytes got = read_all(f, piece);
        EXPECT_TRUE(got == expected) << "bytes differ";
        resource_rewind(f);
    }
    resource_close(f);
}

// Generates a valid stream of every token form whose copies reach at most 8,192 bytes and never
// before the start, with many short distances (the decoder's pattern copies) and long runs.
Bytes random_stream(uint32_t size, uint32_t seed) {
    Bytes s;
    uint32_t produced = 0;
    auto rnd = [&seed](uint32_t n) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) % n;
    };
    while (produced < size) {
        uint32_t kind = produced == 0 ? 0 : rnd(8);
        if (kind <= 1) {
            uint32_t len = kind == 0 ? 1 + rnd(29) : 30 + rnd(400);
            if (len <= 29) s.push_back(static_cast<uint8_t>(len - 1));
            else if (len <= 285) { s.push_back(0x1D); s.push_back(static_cast<uint8_t>(len - 30)); }
            else { s.push_back(0x1E); append_be16(s, len - 286); }
            for (uint32_t k = 0; k < len; ++k) s.push_back(static_cast<uint8_t>(rnd(4) ? 'a' + rnd(4) : rnd(256)));
            produced += len;
            continue;
        }
        uint32_t max_dist = produced < 8192 ? produced : 8192;
        uint32_t dist = rnd(3) ? 1 + rnd(max_dist < 20 ? max_dist : 20) : 1 + rnd(max_dist);
        uint32_t len;
        if (kind == 2 && dist <= 8) {
            len = 3 + rnd(4);
            s.push_back(static_cast<uint8_t>(0x20 | (dist - 1) << 2 | (len - 3)));
        } else if (kind == 3 && dist <= 256) {
            len = 7 + rnd(32);
            s.push_back(static_cast<uint8_t>(0x40 | (len - 7)));
            s.push_back(static_cast<uint8_t>(dist - 1));
        } else if (kind == 4) {
            len = 3 + rnd(4);
            s.push_back(static_cast<uint8_t>(0x80 | (len - 3) << 5 | (dist - 1) >> 8));
            s.push_back(static_cast<uint8_t>(dist - 1));
        } else {
            s.push_back(static_cast<uint8_t>(0x60 | (dist - 1) >> 8));
            s.push_back(static_cast<uint8_t>(dist - 1));
            uint32_t form = rnd(10);
            if (form < 7) { len = 7 + rnd(247); s.push_back(static_cast<uint8_t>(len - 7)); }
            else if (form < 9) { len = 261 + rnd(3000); s.push_back(254); append_be16(s, len - 261); }
            else {
                len = 3 + rnd(200000);
                s.push_back(255);
                append_be32(s, len - 3);
            }
        }
        produced += len;
    }
    return s;
}

TEST(CompressedEntry, MatchesTheReferenceDecoder) {
    GameDir game;
    for (uint32_t seed = 1; seed <= 6; ++seed) {
        SCOPED_TRACE(seed);
        uint32_t size = seed <= 3 ? 300000 : 1 + seed * 977;
        Bytes stream = random_stream(size, seed);
        Bytes expected = reference_decode(stream, size);
        ResourceFile* f = open_compressed(game, size, stream);
        ASSERT_NE(f, nullptr);
        for (uint32_t piece : {size, 4093u}) {
            EXPECT_TRUE(read_all(f, piece) == expected) << "piece " << piece;
            resource_rewind(f);
        }
        resource_close(f);
    }
}

// Garbage streams: missing input bytes read as zero and copies before the start give zeros, the
// same on every read and after a rewind; output stops at the content size.
TEST(CompressedEntry, MalformedStreamsAreDeterministic) {
    GameDir game;
    struct Case {
        const char* what;
        Bytes stream;
        Bytes expected;
    };
    const Case cases[] = {
        {"copy before the start", {0x00, 'x', 0x2D}, {'x', 0, 0, 0, 'x'}},
        {"stream ends inside a literal run", {0x05, 'a', 'b'}, {'a', 'b', 0, 0, 0, 0}},
        {"stream ends inside a token", {0x00, 'q', 0x60}, {'q', 'q', 'q', 'q', 'q', 'q', 'q', 'q'}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(decode_via_engine(game, static_cast<uint32_t>(c.expected.size()), c.stream, 3), c.expected);
    }
    for (uint32_t seed = 11; seed < 16; ++seed) {
        SCOPED_TRACE(seed);
        Bytes stream = noise(20000 * (seed - 10), seed);
        const uint32_t size = 150000 + seed;
        Bytes expected = reference_decode(stream, size);
        ResourceFile* f = open_compressed(game, size, stream);
        ASSERT_NE(f, nullptr);
        EXPECT_TRUE(read_all(f, 65536) == expected);
        resource_rewind(f);
        EXPECT_TRUE(read_all(f, 100000) == expected);
        resource_close(f);
    }
}

// A content size that the stream's tokens cannot reach before the file ends marks a damaged
// archive: the entry is refused before anything is allocated for it. One long copy token can
// stand for 4 GiB, so a short stream may claim a large size.
TEST(CompressedEntry, ClaimsTheStreamCannotMeetAreRefused) {
    GameDir game;
    struct Case {
        const char* what;
        Bytes stream;
        uint32_t size;
        bool opens;
    };
    const Case cases[] = {
        {"empty stream", {}, 5, false},
        {"one literal for ten bytes", {0x00, 'x'}, 10, false},
        {"a literal run of 65,566 bytes, 2 of them in the file", {0x1F, 0x00, 0x01, 0x00, 0x1E, 'a', 'b'}, 65566, true},
        {"that run, one byte more claimed", {0x1F, 0x00, 0x01, 0x00, 0x1E, 'a', 'b'}, 65567, false},
        {"a copy of 4,294,967,295 bytes", {0x00, 'x', 0x60, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFC}, 0xFFFFFFFFu, true},
        {"a copy of 65,796 bytes", {0x00, 'x', 0x60, 0x00, 0xFE, 0xFF, 0xFF}, 65797, true},
        {"a copy of 65,796 bytes, one more claimed", {0x00, 'x', 0x60, 0x00, 0xFE, 0xFF, 0xFF}, 65798, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ResourceFile* f = open_compressed(game, c.size, c.stream);
        EXPECT_EQ(f != nullptr, c.opens);
        resource_close(f);
    }
}

}  // namespace
