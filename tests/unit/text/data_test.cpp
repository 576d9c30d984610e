// Data blocks (allocation, byte and integer access, copies, string writes, buffer information)
// and line tables (both layouts, the key hash, lookups and field splitting). Hash values were
// computed with a separate Python script of the hash definition.
#include <cstdlib>

#include "common/byteorder.h"
#include "graphics/graphics.h"
#include "string_test_util.h"

namespace {

using namespace strings_test;

// Puts raw bytes straight into the script's global buffers and reads them back the same way, so
// that each test runs only the operation it is about through a script. In the tests, 12345 in an
// _is cell and "old" in an _ss cell are markers: a cell that still holds its marker was not
// written.
class DataTest : public StringScriptFixture {
protected:
    // Buffer `number` becomes a data block holding exactly these bytes.
    static void put_block(int number, const Bytes& bytes) {
        // At least one byte is allocated because malloc(0) may return null, while the slot still
        // records the true size 0. The pointer is handed to buffer_store and not freed here.
        auto* block = static_cast<uint8_t*>(std::malloc(bytes.size() ? bytes.size() : 1));
        if (!bytes.empty()) std::memcpy(block, bytes.data(), bytes.size());
        buffer_store(&g_script.global[number], BK_DATA, block, int32_t(bytes.size()));
    }
    // Returns a copy, so a result stays valid when the buffer changes later. The length comes from
    // the slot, which suits data blocks only: a line table records size 0.
    static Bytes block_of(int number) {
        const BufferSlot& s = g_script.global[number];
        const auto* p = static_cast<const uint8_t*>(s.data);
        return Bytes(p, p + s.size);
    }
};

// Works on buffer 3 throughout: build() replaces the text there by its table, and the lookup
// helpers query that table, so a build has to come before a lookup. Results arrive in the _is and
// _ss cells; the strings the helpers return are the logs.
class LineTableTest : public DataTest {
protected:
    // Takes a std::string rather than a C string so that zero bytes inside the text reach the
    // block.
    static Bytes text(const std::string& s) { return Bytes(s.begin(), s.end()); }
    // Builds buffer 3 from the text and returns the table.
    const uint8_t* build(const std::string& s, bool keyed) {
        // The text is stored anew for each build because the operation consumes the data block and
        // leaves the table in the same buffer. The returned pointer belongs to that buffer, so use
        // it before the next build.
        put_block(3, text(s));
        run(Code().op(OP_build_line_table).e(3).e(keyed ? 1 : 0));
        EXPECT_EQ(g_script.global[3].kind, BK_LINES);
        EXPECT_EQ(g_script.global[3].size, 0);
        return static_cast<const uint8_t*>(g_script.global[3].data);
    }
    // Selector byte 1 is followed by a string operand and selector 0 by an integer expression; the
    // script has to encode the operand that fits the selector.
    std::string lookup_key(const std::string& key) {
        return run(Code().op(OP_lookup_line).e(3).byte(1).s(key));
    }
    std::string lookup_index(int32_t index) {
        return run(Code().op(OP_lookup_line).e(3).byte(0).e(index));
    }
};

TEST_F(DataTest, AllocReadAndWriteBytes) {
    put_block(5, {1, 2, 3});
    run(Code().op(OP_alloc_data).e(5).e(4));
    EXPECT_EQ(g_script.global[5].kind, BK_DATA);
    EXPECT_EQ(block_of(5), Bytes(4, 0));

    // Only the low eight bits are stored: 0x1FF becomes 0xFF and -2 becomes 0xFE. Bytes 1 and 2
    // keep the zeros from the allocation.
    run(Code().op(OP_write_byte).e(5).e(0).e(0x1FF).op(OP_write_byte).e(5).e(3).e(-2));
    EXPECT_EQ(block_of(5), (Bytes{0xFF, 0, 0, 0xFE}));
    run(Code().op(OP_read_byte).e(5).e(0));
    EXPECT_EQ(is()[0], 255);  // unsigned

    struct Case {
        const char* what;
        Code code;
        std::vector<const char*> messages;
    };
    // The block has 4 bytes, so index 4 is the first one outside. The doubled backslashes are
    // meant: the log holds a backslash and an n, not a line break.
    const Case refused[] = {
        {"read at the size", Code().op(OP_read_byte).e(5).e(4),
         {"データブロックの範囲外へのアクセス\\nBufNo = 5\\nIndex = 4\\n"}},
        {"write at -1", Code().op(OP_write_byte).e(5).e(-1).e(9),
         {"データブロックの範囲外へのアクセス\\nBufNo = 5\\nIndex = -1\\n"}},
        {"read of an empty buffer", Code().op(OP_read_byte).e(6).e(0),
         {"バッファはデータブロックではない\\nBufNo = 6\\n"}},
        {"write to buffer 256", Code().op(OP_write_byte).e(256).e(0).e(9),
         {"範囲外バッファアクセス\\nBufNo = 256", "バッファはデータブロックではない\\nBufNo = 256\\n"}},
    };
    for (const Case& c : refused) {
        is()[0] = 12345;
        const std::string log = run(c.code);
        EXPECT_EQ(is()[0], 12345) << c.what;
        size_t at = 0;
        for (const char* m : c.messages) {
            // The search resumes at the previous hit, so several messages have to appear in the
            // listed order. Buffer 256 gives two: the bad number first, then the missing data
            // block.
            at = log.find("\\n" + std::string(m), at);
            EXPECT_NE(at, std::string::npos) << c.what << ": " << m << "\n" << log;
        }
        EXPECT_EQ(block_of(5), (Bytes{0xFF, 0, 0, 0xFE})) << c.what;
    }

    const std::string log = run(Code().op(OP_alloc_data).e(256).e(4));
    EXPECT_NE(log.find(report("範囲外バッファアクセス\\nBufNo = 256")), std::string::npos) << log;
}

TEST_F(DataTest, ReadData) {
    put_block(2, {1, 2, 3, 4, 0x85, 0x86, 0x87, 0x88});
    struct Case {
        int32_t offset, width, value;
    };
    // Values are little-endian and zero-extended: bytes 0x87 0x88 at offset 6 give 0x8887, not a
    // negative number. A read has to fit whole, so offset 5 with width 4 ends at 9 of 8 bytes and
    // gives 0, as does width 3. In the last case offset + width is 7, inside the block, so
    // checking the sum alone would not reject the negative width.
    const Case cases[] = {
        {4, 4, int32_t(0x88878685u)}, {5, 4, 0}, {0, 4, 0x04030201}, {0, 3, 0}, {0, 2, 0x0201},
        {6, 2, 0x8887},               {7, 1, 0x88}, {8, 1, 0},      {-1, 1, 0}, {0, -1, 0},
        {9, -2, 0},
    };
    for (const Case& c : cases) {
        // The marker shows that a refused numeric read stores 0, whereas a refused OP_read_byte
        // leaves _is[0] as it was.
        is()[0] = 12345;
        run(Code().op(OP_read_data).e(2).e(c.offset).e(c.width));
        EXPECT_EQ(is()[0], c.value) << "offset " << c.offset << " width " << c.width;
    }

    // Width 0 reads a string, up to its terminator or to the end of the block.
    put_block(4, {'h', 'i', 0, 'x', 'y', 'z'});
    struct StringCase {
        int32_t offset;
        const char* value;
    };
    // Offset 2 is the terminator itself and gives an empty string. Offset 6 equals the size and,
    // like -1, leaves the target string unchanged instead of clearing it.
    const StringCase strings[] = {{0, "hi"}, {1, "i"}, {2, ""}, {3, "xyz"}, {5, "z"}, {6, "old"}, {-1, "old"}};
    for (const StringCase& c : strings) {
        set_ss(0, "old");
        run(Code().op(OP_read_data).e(4).e(c.offset).e(0));
        EXPECT_EQ(ss(0), c.value) << c.offset;
    }
    put_block(4, Bytes(1500, 'q'));  // no terminator: reported as too long, cut at the cell
    std::string log = run(Code().op(OP_read_data).e(4).e(0).e(0));
    EXPECT_EQ(ss(0), std::string(1023, 'q'));
    EXPECT_NE(log.find(report("書き込み文字列が長すぎる\\n_ss0")), std::string::npos) << log;

    // Another kind is ignored without a report; a bad number is reported.
    is()[0] = 12345;
    log = run(Code().op(OP_read_data).e(7).e(0).e(1));
    EXPECT_EQ(log, "");
    EXPECT_EQ(is()[0], 12345);
    log = run(Code().op(OP_read_data).e(300).e(0).e(1));
    EXPECT_NE(log.find(report("範囲外バッファアクセス\\nBufNo = 300")), std::string::npos) << log;
    EXPECT_EQ(is()[0], 12345);
}

TEST_F(DataTest, CopiesAndStringWritesStayInsideTheBlocks) {
    put_block(1, {9, 9, 9, 9});
    put_block(2, {1, 2, 3, 4, 5, 6, 7, 8});
    // The operands are destination, source and count. The 100 bytes asked for are clipped to the 4
    // that the destination holds.
    run(Code().op(OP_copy_data).e(1).e(2).e(100));
    EXPECT_EQ(block_of(1), (Bytes{1, 2, 3, 4}));
    run(Code().op(OP_copy_data).e(2).e(1).e(100));  // clipped to the shorter source
    EXPECT_EQ(block_of(2), (Bytes{1, 2, 3, 4, 5, 6, 7, 8}));
    // After the copies above, buffer 1 equals the start of buffer 2; the 9s make visible which
    // bytes the next copy moves.
    put_block(1, {9, 9, 9, 9});
    run(Code().op(OP_copy_data).e(2).e(1).e(2));
    EXPECT_EQ(block_of(2), (Bytes{9, 9, 3, 4, 5, 6, 7, 8}));

    // Each lookup reports its own mismatch and nothing is copied.
    std::string log = run(Code().op(OP_copy_data).e(6).e(7).e(2));
    // The message gives the kind wanted and then the kind found: 4 is a data block, 0 an empty
    // buffer.
    EXPECT_NE(log.find("BufNo = 6\\n要求タイプ = 4\\nバッファタイプ = 0"), std::string::npos) << log;
    EXPECT_NE(log.find("BufNo = 7\\n要求タイプ = 4\\nバッファタイプ = 0"), std::string::npos) << log;

    struct Case {
        int32_t offset;
        const char* text;
        Bytes block;
        int32_t written;
    };
    // The result counts the bytes stored, terminator included: "ab" gives 3 and "" gives 1. At
    // offset 3 only three bytes remain, so "abc" also gives 3 but is left without a terminator; a
    // count alone does not tell the two apart.
    const Case cases[] = {
        {1, "ab", {0xEE, 'a', 'b', 0, 0xEE, 0xEE}, 3},
        {3, "abc", {0xEE, 0xEE, 0xEE, 'a', 'b', 'c'}, 3},  // the terminator does not fit
        {6, "abc", Bytes(6, 0xEE), 0},
        {-1, "abc", Bytes(6, 0xEE), 0},
        {0, "", {0, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE}, 1},
    };
    for (const Case& c : cases) {
        put_block(1, Bytes(6, 0xEE));
        run(Code().op(OP_write_data_string).e(1).e(c.offset).s(c.text));
        EXPECT_EQ(block_of(1), c.block) << c.offset << " " << c.text;
        EXPECT_EQ(is()[0], c.written) << c.offset << " " << c.text;
    }
    // A buffer of the wrong kind is reported and also sets _is[0] to 0, so a script sees that
    // nothing was written.
    is()[0] = 12345;
    log = run(Code().op(OP_write_data_string).e(6).e(0).s("a"));
    EXPECT_EQ(is()[0], 0);
    EXPECT_NE(log.find("BufNo = 6\\n要求タイプ = 4\\nバッファタイプ = 0"), std::string::npos) << log;
}

LayerFacts g_fake_facts;
// Ignores the layer object and hands out g_fake_facts, so the test decides every value the
// operation reports.
void fake_layer_facts(const void*, LayerFacts* out) { *out = g_fake_facts; }

TEST_F(DataTest, BufferInfo) {
    buffer_store(&g_script.global[1], BK_IMAGE, image_create(3, 2, false), 0);
    put_block(2, {1, 2});
    struct Case {
        int32_t number;
        std::vector<int32_t> is;  // _is[0] onward; the rest keep 12345
    };
    const Case cases[] = {{1, {BK_IMAGE, 3, 2}}, {2, {BK_DATA}}, {3, {BK_EMPTY}}};
    for (const Case& c : cases) {
        // Eight cells are marked because a layer, the longest answer, fills eight. The shorter
        // answers must leave the remaining cells alone.
        for (int i = 0; i < 8; ++i) is()[i] = 12345;
        run(Code().op(OP_buffer_info).e(c.number));
        for (int i = 0; i < 8; ++i) {
            const int32_t want = i < int(c.is.size()) ? c.is[size_t(i)] : 12345;
            EXPECT_EQ(is()[i], want) << "buffer " << c.number << " _is[" << i << "]";
        }
    }

    // A layer's facts come from the layer subsystem's hook.
    static int layer_object;
    // The slot is assigned directly because layer_object is a static that merely provides an
    // address. Slot and hook are both global, so they are reset right after the run, before later
    // code can meet the static as a layer or call the fake hook.
    g_script.global[4] = BufferSlot{BK_LAYER, &layer_object, 0};
    g_fake_facts = LayerFacts{1, -5, 6, 70, 80, 128, 9};
    g_layer_facts = fake_layer_facts;
    run(Code().op(OP_buffer_info).e(4));
    g_layer_facts = nullptr;
    g_script.global[4] = BufferSlot{BK_EMPTY, nullptr, 0};
    // The kind comes first, then the seven facts in the order of the LayerFacts initialiser.
    const int32_t want[8] = {BK_LAYER, 1, -5, 6, 70, 80, 128, 9};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(is()[i], want[i]) << "layer _is[" << i << "]";

    is()[0] = 12345;
    const std::string log = run(Code().op(OP_buffer_info).e(256));
    EXPECT_EQ(is()[0], 12345);
    EXPECT_NE(log.find(report("範囲外バッファアクセス\\nBufNo = 256")), std::string::npos) << log;

    // The fixture runs without the graphics subsystem's release function.
    image_free(static_cast<Image*>(g_script.global[1].data));
    // Emptied at once, since the slot would otherwise keep a pointer to the freed image.
    g_script.global[1] = BufferSlot{BK_EMPTY, nullptr, 0};
}

TEST_F(LineTableTest, KeyHash) {
    struct Case {
        const char* key;
        uint32_t hash;
    };
    // A table picks the starting slot as hash mod M, so a changed hash moves entries in the tests
    // below: 11763 mod 9 = 0 and 11896 mod 9 = 7, while with 12 slots the same keys give 3 and 4.
    const Case cases[] = {{"", 42}, {"a", 11763}, {"b", 11896}, {"ab", 32391}};
    for (const Case& c : cases) EXPECT_EQ(line_key_hash(c.key), c.hash) << c.key;
}

TEST_F(LineTableTest, KeyedLayoutAndLookup) {
    const uint8_t* t = build("a,1,x\r\nb,2", true);
    EXPECT_EQ(is()[0], 2);
    ASSERT_NE(t, nullptr);
    // N = 2, M = 9; "a" hashes to slot 0, which becomes 1; "b" to 7. Texts start at 8 + 12M.
    EXPECT_EQ(le32(t), 1u);
    EXPECT_EQ(le32(t + 4), 9u);
    // Three parallel arrays of M integers follow the 8-byte header: stored slot hashes at 8, text
    // offsets at 8 + 4M = 44, line numbers at 8 + 8M = 80. A stored hash of 0 marks a free slot,
    // which is why a real 0 becomes 1. The line number cannot serve as that mark, since the first
    // line is number 0.
    for (uint32_t s = 0; s < 9; ++s) {
        const uint32_t hash = le32(t + 8 + 4 * s), at = le32(t + 44 + 4 * s), line = le32(t + 80 + 4 * s);
        const uint32_t want_hash = s == 1 ? 1 : s == 7 ? 7 : 0;
        EXPECT_EQ(hash, want_hash) << "slot " << s;
        EXPECT_EQ(at, s == 1 ? 116u : s == 7 ? 122u : 0u) << "slot " << s;
        EXPECT_EQ(line, s == 7 ? 1u : 0u) << "slot " << s;
    }
    // Key and remainder are stored as two terminated strings: "a" takes 2 bytes and "1,x" takes 4,
    // so "b" starts at 116 + 6 = 122. The literal is split after each \0 because "\01" would be
    // read as a single octal escape.
    EXPECT_EQ(std::memcmp(t + 116, "a\0" "1,x\0" "b\0" "2\0", 10), 0);

    // On a hit _is[0] is 1, _is[1] the line, _is[2] and _is[3] the counts of numeric and string
    // fields; numbers follow from _is[4] and strings from _ss[1]. _ss[0] receives the text behind
    // the key, so the key is not among the fields.
    lookup_key("a");
    EXPECT_EQ(is()[0], 1);
    EXPECT_EQ(is()[1], 0);
    EXPECT_EQ(is()[2], 1);
    EXPECT_EQ(is()[3], 1);
    EXPECT_EQ(is()[4], 1);
    EXPECT_EQ(ss(1), "x");
    EXPECT_EQ(ss(0), "1,x");

    lookup_key("b");
    EXPECT_EQ(is()[0], 1);
    EXPECT_EQ(is()[1], 1);
    EXPECT_EQ(is()[2], 1);
    EXPECT_EQ(is()[3], 0);
    EXPECT_EQ(is()[4], 2);
    EXPECT_EQ(ss(0), "2");

    // Keys are case-sensitive. A miss clears _is[0] and _ss[0] only, so a script has to test
    // _is[0] before it uses the line number.
    for (const char* missing : {"c", "A", ""}) {
        set_ss(0, "old");
        is()[1] = 12345;
        lookup_key(missing);
        EXPECT_EQ(is()[0], 0) << missing;
        EXPECT_EQ(ss(0), "") << missing;
        EXPECT_EQ(is()[1], 12345) << missing;
    }
    // A keyed table found by index, or with another selector, finds nothing.
    for (const Code& c : {Code().op(OP_lookup_line).e(3).byte(0).e(0),
                          Code().op(OP_lookup_line).e(3).byte(2).s("a")}) {
        set_ss(0, "old");
        is()[0] = 12345;
        run(c);
        EXPECT_EQ(is()[0], 0);
        EXPECT_EQ(ss(0), "");
    }
}

TEST_F(LineTableTest, KeyedCollisionsDuplicatesAndLinesWithoutComma) {
    // M = 12: "a" and "e" hash to 3, "b" to 4; "i" and "u" to 11, "c" to 1.
    struct Case {
        const char* data;
        const char* key;
        int32_t found, line;
        const char* value;
    };
    // A taken slot sends an entry to the next one: "e" starts at 3, finds "a" there and goes to 4,
    // which moves "b" from 4 to 5. A lookup therefore has to compare keys and continue past other
    // entries until it meets a free slot.
    const Case cases[] = {
        {"a,1\r\ne,2\r\nb,3", "e", 1, 1, "2"},
        {"a,1\r\ne,2\r\nb,3", "b", 1, 2, "3"},
        {"a,1\r\ne,2\r\nb,3", "q", 0, 0, ""},  // q also hashes to 3: the walk ends at a free slot
        {"i,1\r\nu,2\r\nc,3", "u", 1, 1, "2"},  // wraps from slot 11 to 0
        {"i,1\r\nu,2\r\nc,3", "c", 1, 2, "3"},
        {"k,1\r\nk,2\r\n", "k", 1, 0, "1"},  // the first of several lines
        {"abc\r\nd,4", "abc", 1, 0, ""},     // no comma: all key, empty value
        {"a\nb,2", "a\nb", 1, 0, "2"},       // a line feed does not end a key
        {"a,x\ryb,2\nc,3", "a", 1, 0, "x"},  // a carriage return skips the byte after it ...
        {"a,x\ryb,2\nc,3", "b", 1, 1, "2"},  // ... so the next key starts behind that byte
    };
    for (const Case& c : cases) {
        build(c.data, true);
        lookup_key(c.key);
        EXPECT_EQ(is()[0], c.found) << c.data << " / " << c.key;
        // A miss does not write _is[1], which would still hold an older value.
        if (c.found) {
            EXPECT_EQ(is()[1], c.line) << c.data << " / " << c.key;
        }
        EXPECT_EQ(ss(0), c.value) << c.data << " / " << c.key;
    }
}

TEST_F(LineTableTest, PlainLayoutAndLookup) {
    // The plain layout has flag 0, the line count, then one offset per line, so the texts start at
    // 8 + 4 * 2 = 16. "a,1,x" and its terminator take 6 bytes, which puts the second line at 22.
    const uint8_t* t = build("a,1,x\r\nb,2", false);
    EXPECT_EQ(is()[0], 2);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(le32(t), 0u);
    EXPECT_EQ(le32(t + 4), 2u);
    EXPECT_EQ(le32(t + 8), 16u);
    EXPECT_EQ(le32(t + 12), 22u);
    EXPECT_EQ(std::memcmp(t + 16, "a,1,x\0" "b,2\0", 10), 0);

    // No key is split off here: the whole line goes into _ss[0] and its first field counts too, so
    // "b" lands in _ss[1] and 2 in _is[4].
    lookup_index(1);
    EXPECT_EQ(is()[0], 1);
    EXPECT_EQ(ss(0), "b,2");
    EXPECT_EQ(is()[1], 1);
    EXPECT_EQ(is()[2], 1);
    EXPECT_EQ(is()[3], 1);
    EXPECT_EQ(ss(1), "b");
    EXPECT_EQ(is()[4], 2);

    for (int32_t index : {2, -1}) {
        set_ss(0, "old");
        lookup_index(index);
        EXPECT_EQ(is()[0], 0) << index;
        EXPECT_EQ(ss(0), "") << index;
    }
    set_ss(0, "old");
    // The selector has to match the layout; a key finds nothing in a plain table even though a
    // line begins with it.
    lookup_key("a");
    EXPECT_EQ(is()[0], 0);
    EXPECT_EQ(ss(0), "");
}

TEST_F(LineTableTest, PlainLineBreaks) {
    struct Case {
        const char* what;
        std::string data;
        std::vector<std::string> lines;
    };
    // Counting and cutting follow different rules. The count is the number of line feeds, plus one
    // if the last byte is not a line feed; a text ends at a carriage return, a zero byte or the
    // end of the block. "a\nb" thus counts 2 lines, but the first text takes everything and the
    // second is empty. With the zero byte the count is also 2, used up by "a" and "b", so "c" gets
    // no line.
    const Case cases[] = {
        {"empty block", "", {}},
        {"ends in a line feed", "a\r\nb\r\n", {"a", "b"}},
        {"no final line feed", "a\r\nb", {"a", "b"}},
        {"a line feed alone does not end the text", "a\nb", {"a\nb", ""}},
        {"only line feeds", "\n\n\n", {"\n\n\n", "", ""}},
        {"a zero byte ends a line", std::string("a\0b\r\nc", 6), {"a", "b"}},
        {"a carriage return at the end", "a\r", {"a"}},
    };
    for (const Case& c : cases) {
        const uint8_t* t = build(c.data, false);
        ASSERT_NE(t, nullptr) << c.what;
        EXPECT_EQ(is()[0], int32_t(c.lines.size())) << c.what;
        EXPECT_EQ(le32(t + 4), c.lines.size()) << c.what;
        for (size_t i = 0; i < c.lines.size(); ++i) {
            lookup_index(int32_t(i));
            EXPECT_EQ(is()[0], 1) << c.what << " line " << i;
            EXPECT_EQ(ss(0), c.lines[i]) << c.what << " line " << i;
        }
        // The index just past the last line must miss, which confirms the count from the lookup
        // side.
        lookup_index(int32_t(c.lines.size()));
        EXPECT_EQ(is()[0], 0) << c.what;
    }
    // An empty block built keyed has three free slots and finds nothing.
    const uint8_t* t = build("", true);
    EXPECT_EQ(is()[0], 0);
    EXPECT_EQ(le32(t + 4), 3u);
    lookup_key("");
    EXPECT_EQ(is()[0], 0);
}

TEST_F(LineTableTest, BuildRefusals) {
    // An empty buffer is refused silently and a bad number with a report; both set _is[0] to 0.
    is()[0] = 12345;
    std::string log = run(Code().op(OP_build_line_table).e(7).e(0));
    EXPECT_EQ(log, "");
    EXPECT_EQ(is()[0], 0);
    EXPECT_EQ(g_script.global[7].kind, BK_EMPTY);
    is()[0] = 12345;
    log = run(Code().op(OP_build_line_table).e(-1).e(0));
    EXPECT_EQ(is()[0], 0);
    EXPECT_NE(log.find(report("範囲外バッファアクセス\\nBufNo = -1")), std::string::npos) << log;
    // The lookup reports a buffer that holds no table.
    put_block(3, text("a"));
    log = lookup_index(0);
    EXPECT_NE(log.find("BufNo = 3\\n要求タイプ = 10\\nバッファタイプ = 4"), std::string::npos) << log;
}

TEST_F(LineTableTest, FieldSplitting) {
    struct Case {
        std::string text;
        std::vector<int32_t> numbers;
        std::vector<std::string> strings;
    };
    // The first character decides the type before any trimming: a digit or a minus sign makes a
    // number, so " 2" is a string. Numbers stop at the first character that does not fit, which
    // turns "12ab" into 12 and "0B2" into 0. Strings lose their quotes and leading blanks but keep
    // trailing ones.
    const Case cases[] = {
        {"\"abc\"", {}, {"abc"}},
        {"-5", {-5}, {}},
        {"0x1F,0X1f", {31, 31}, {}},
        {"0b101,0B2", {5, 0}, {}},
        {"12ab", {12}, {}},
        {"-", {0}, {}},
        {"-0x10", {-16}, {}},
        {"4294967297", {1}, {}},  // 32-bit wrap
        {"", {}, {}},
        {"a,,b,", {}, {"a", "", "b"}},  // a trailing comma adds nothing
        {",", {}, {""}},
        {" \tx", {}, {"x"}},
        {"1, 2", {1}, {"2"}},  // a space first makes a string field
        {"\"a,b\"", {}, {"a", "b"}},  // quotes do not protect commas
        {"\"  q \"", {}, {"q "}},
        {"x\",7,\"", {7}, {"x", ""}},
    };
    for (const Case& c : cases) {
        // The cells are marked again for each case so that the one just behind the last field
        // shows whether too much was written.
        for (int i = 4; i < 12; ++i) is()[i] = 12345;
        for (int i = 1; i < 6; ++i) set_ss(i, "old");
        // Starting from -1 proves that both counts are set even when the text has no fields.
        int32_t numeric = -1, strings = -1;
        line_fields_split(c.text.c_str(), &numeric, &strings);
        EXPECT_EQ(numeric, int32_t(c.numbers.size())) << c.text;
        EXPECT_EQ(strings, int32_t(c.strings.size())) << c.text;
        for (size_t i = 0; i < c.numbers.size(); ++i) EXPECT_EQ(is()[4 + i], c.numbers[i]) << c.text;
        EXPECT_EQ(is()[4 + c.numbers.size()], 12345) << c.text;
        for (size_t i = 0; i < c.strings.size(); ++i) EXPECT_EQ(ss(int(1 + i)), c.strings[i]) << c.text;
        EXPECT_EQ(ss(int(1 + c.strings.size())), "old") << c.text;
    }

    // Fields beyond _is[255] and _ss[255] are reported and dropped but counted.
    std::string many;
    // Numbers start at _is[4], so the 252nd value, 251, lands in _is[255] and the 253rd has no
    // cell. Strings start at _ss[1], so the 256th is the first one too many.
    for (int i = 0; i < 253; ++i) many += std::to_string(i) + ",";
    for (int i = 0; i < 256; ++i) many += "s,";
    int32_t numeric = 0, strings = 0;
    // line_fields_split is called directly here, not through run(), so the test captures the
    // reports from stderr itself.
    testing::internal::CaptureStderr();
    line_fields_split(many.c_str(), &numeric, &strings);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(numeric, 253);
    EXPECT_EQ(strings, 256);
    EXPECT_EQ(is()[255], 251);
    EXPECT_EQ(ss(255), "s");
    EXPECT_NE(log.find(report("範囲外変数アクセス（書き込み）\\n_is256")), std::string::npos) << log;
    EXPECT_NE(log.find(report("範囲外変数アクセス（書き込み）\\n_ss256")), std::string::npos) << log;
}

}  // namespace
