// The save stream: record layouts, block growth, what a failed read consumes, and the record
// opcodes with their reports.
#include <cstring>

#include "save_test_util.h"

namespace {

using namespace save_test;

class SaveStreamTest : public SaveFixture {};

// A 5 x 2 image whose pixel block (padding included) holds 0, 1, 2, ...
Image* counting_image(bool with_alpha) {
    Image* image = image_create(5, 2, with_alpha);
    for (int i = 0; i < 32; ++i) image->pixels[i] = uint8_t(i);
    return image;
}

Bytes int_record(int32_t v) {
    Bytes b = {SAVE_INT};
    append_le32(b, uint32_t(v));
    return b;
}

Bytes cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

TEST_F(SaveStreamTest, RecordLayouts) {
    uint8_t* block = buffer_alloc_data(5, 3);
    block[0] = 9, block[1] = 8, block[2] = 7;
    buffer_store(&g_script.global[6], BK_IMAGE, counting_image(true), 0);
    Code c;
    c.op(OP_write_save_ints, {-2, 0});
    c.op_text(OP_write_save_string, "ab");
    c.op(OP_write_save_buffer, {5});
    c.op(OP_write_save_buffer, {6});
    const std::string err = run(c);
    EXPECT_EQ(count(err, "dialog:"), 0) << err;

    Bytes want = {1, 0xFE, 0xFF, 0xFF, 0xFF, 2, 'a', 'b', 0, 3, 3, 0, 0, 0, 9, 8, 7, 4, 5, 0, 2, 0};
    for (int i = 0; i < 32; ++i) want.push_back(uint8_t(i));  // two rows of 16 bytes, no alpha
    EXPECT_EQ(content(), want);
    EXPECT_EQ(g_save.cursor, want.size());
}

TEST_F(SaveStreamTest, BlockGrowth) {
    // 204 integers fill 1020 of the first 1024 bytes, leaving 4 free.
    struct Case {
        const char* what;
        int prefill;
        int kind;  // 0 integer, 1 string "abc", 2 block of 10, 3 image 5 x 2
        uint32_t capacity;
    };
    const Case cases[] = {
        {"first record", 0, 0, 1024},
        {"integer, 4 free", 204, 0, 1024 + 1024},
        {"string of 3, 4 free", 204, 1, 1024 + 3 + 1026},
        {"block of 10, 4 free", 204, 2, 1024 + 10 + 1024},
        {"image of 32 row bytes, 4 free", 204, 3, 1024 + 32 + 1024},
        {"string of 3, 9 free", 203, 1, 1024},
    };
    const uint8_t ten[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    Image* image = counting_image(false);
    for (const Case& c : cases) {
        savedata_shutdown();
        for (int i = 0; i < c.prefill; ++i) ASSERT_TRUE(save_put_int(i));
        const Bytes before = content();
        bool ok = false;
        switch (c.kind) {
            case 0: ok = save_put_int(7); break;
            case 1: ok = save_put_string("abc"); break;
            case 2: ok = save_put_block(ten, 10); break;
            default: ok = save_put_image(image); break;
        }
        EXPECT_TRUE(ok) << c.what;
        EXPECT_EQ(g_save.capacity, c.capacity) << c.what;
        // The records written before the growth are kept.
        EXPECT_TRUE(std::equal(before.begin(), before.end(), g_save.base)) << c.what;
    }
    image_free(image);

    // Loading: the file size + 256 when the block is smaller than the file, then n + 256 when
    // smaller than the stream.
    struct LoadCase {
        uint32_t capacity_before, file_size, n, capacity;
    };
    const LoadCase loads[] = {
        {1024, 2000, 1500, 2256},
        {1024, 2000, 5000, 5256},
        {1024, 600, 3000, 3256},
        {1024, 900, 1000, 1024},
        {0, 13, 5, 269},
    };
    for (const LoadCase& c : loads) {
        savedata_shutdown();
        if (c.capacity_before) {
            ASSERT_TRUE(save_reserve(1, c.capacity_before));
        }
        const Bytes stream(c.n, 0x5A);
        ASSERT_TRUE(save_replace(stream.data(), c.n, c.file_size));
        EXPECT_EQ(g_save.capacity, c.capacity) << c.file_size << " " << c.n;
        EXPECT_EQ(content(), stream);
        EXPECT_EQ(g_save.cursor, 0u);
    }
}

// What each reader consumes when the record at the cursor is not one it can read.
TEST_F(SaveStreamTest, FailedReadsConsume) {
    enum Reader { INT, STRING, BLOCK, IMAGE };
    struct Case {
        const char* what;
        Bytes stream;
        Reader reader;
        bool ok;
        uint32_t cursor;
    };
    const Case cases[] = {
        {"integer", int_record(3), INT, true, 5},
        {"integer reader on a string", {2, 'x', 0}, INT, false, 1},
        {"string reader on an integer", int_record(3), STRING, false, 1},
        {"block reader on an image", {4, 0, 0, 0, 0}, BLOCK, false, 1},
        {"image reader on a block", {3, 0, 0, 0, 0}, IMAGE, false, 1},
        {"integer cut short", {1, 2, 0}, INT, false, 0},
        {"string without terminator", {2, 'a', 'b'}, STRING, false, 0},
        {"block longer than the content", {3, 4, 0, 0, 0, 1, 2, 3}, BLOCK, false, 0},
        {"block length near 2^32", {3, 0xFF, 0xFF, 0xFF, 0xFF, 1}, BLOCK, false, 0},
        {"block header cut short", {3, 1, 0}, BLOCK, false, 0},
        {"image rows beyond the content", {4, 5, 0, 2, 0, 1, 2, 3}, IMAGE, false, 0},
        {"image of width 0 is consumed", {4, 0, 0, 9, 0}, IMAGE, true, 5},
        {"empty stream", {}, INT, false, 0},
    };
    for (const Case& c : cases) {
        savedata_shutdown();
        load_stream(c.stream);
        bool ok = false;
        switch (c.reader) {
            case INT: {
                int32_t v = 0;
                ok = save_get_int(&v);
                break;
            }
            case STRING: ok = save_get_string() != nullptr; break;
            case BLOCK: {
                const uint8_t* bytes;
                uint32_t size;
                ok = save_get_block(&bytes, &size);
                break;
            }
            case IMAGE: {
                Image* image = nullptr;
                ok = save_get_image(&image);
                EXPECT_EQ(image, nullptr) << c.what;
                break;
            }
        }
        EXPECT_EQ(ok, c.ok) << c.what;
        EXPECT_EQ(g_save.cursor, c.cursor) << c.what;
    }
    // Without any stream nothing is read.
    savedata_shutdown();
    int32_t v;
    EXPECT_FALSE(save_get_int(&v));
    EXPECT_EQ(save_get_string(), nullptr);
    EXPECT_EQ(save_peek_tag(), -1);
}

TEST_F(SaveStreamTest, IntegerRuns) {
    int32_t* ig = g_script.ints + SYSTEM_INTS;  // 8 global integers
    ig[2] = 10, ig[3] = 20, ig[4] = 30, ig[7] = 70;
    Code w;
    w.op(OP_write_save_ints, {-7, 0});  // count 0: the value itself
    w.op(OP_write_save_ints, {2, 3});
    w.op(OP_write_save_ints, {7, 2});   // _ig[8] does not exist: reported, 0 written
    std::string err = run(w);
    EXPECT_EQ(count(err, "dialog:"), 1) << err;
    EXPECT_EQ(count(err, "範囲外変数アクセス（読み取り）\\n_ig8"), 1) << err;
    EXPECT_EQ(content(), cat({int_record(-7), int_record(10), int_record(20), int_record(30), int_record(70),
                              int_record(0)}));

    for (int i = 0; i < 8; ++i) ig[i] = -1;
    Code r;
    r.op(OP_rewind_save_stream, {});
    r.op(OP_read_save_ints, {0, -1});  // count below 1: one record into _is[0]
    r.op(OP_read_save_ints, {5, 3});
    r.op(OP_read_save_ints, {7, 2});   // _ig[8] reported, its value dropped, reading goes on
    err = run(r);
    EXPECT_EQ(count(err, "dialog:"), 1) << err;
    EXPECT_EQ(count(err, "範囲外変数アクセス（書き込み）\\n_ig8"), 1) << err;
    EXPECT_EQ(g_script.ints[0], -7);
    EXPECT_EQ(ig[5], 10);
    EXPECT_EQ(ig[6], 20);
    EXPECT_EQ(ig[7], 70);  // 30 was stored there first, then 70 by the last run
    EXPECT_EQ(g_save.cursor, 30u);
}

TEST_F(SaveStreamTest, ReadIntsStopAtWrongRecord) {
    struct Case {
        const char* what;
        Bytes stream;  // empty: no stream at all
        int32_t first, count;
        int32_t ig[3];  // _ig[1..3] afterwards (-1 untouched)
        int32_t is0;
        uint32_t cursor;
    };
    const Bytes three = cat({int_record(11), {2, 'x', 0}, int_record(33)});
    const Case cases[] = {
        {"string second of three", three, 1, 3, {11, -1, -1}, -1, 6},
        {"content ends after one", int_record(5), 1, 2, {5, -1, -1}, -1, 5},
        {"no stream", {}, 1, 3, {-1, -1, -1}, -1, 0},
        {"count 0 on a string", {2, 0}, 0, 0, {-1, -1, -1}, -1, 1},
    };
    for (const Case& c : cases) {
        savedata_shutdown();
        if (!c.stream.empty()) load_stream(c.stream);
        for (int i = 0; i < 8; ++i) g_script.ints[SYSTEM_INTS + i] = -1;
        g_script.ints[0] = -1;
        Code code;
        code.op(OP_read_save_ints, {c.first, c.count});
        const std::string err = run(code);
        EXPECT_EQ(count(err, "dialog:"), 1) << c.what << ": " << err;
        EXPECT_EQ(count(err, DATA_FORMAT), 1) << c.what << ": " << err;
        for (int i = 0; i < 3; ++i) EXPECT_EQ(g_script.ints[SYSTEM_INTS + 1 + i], c.ig[i]) << c.what << " " << i;
        EXPECT_EQ(g_script.ints[0], c.is0) << c.what;
        EXPECT_EQ(g_save.cursor, c.cursor) << c.what;
    }
}

TEST_F(SaveStreamTest, ReadString) {
    load_stream(cat({{2, 'h', 'i', 0}, int_record(1)}));
    Code c;
    c.op(OP_read_save_string, {});
    c.op(OP_read_save_string, {});  // an integer record: its tag byte is consumed
    std::string err = run(c);
    EXPECT_EQ(count(err, "dialog:"), 1) << err;
    EXPECT_EQ(count(err, DATA_FORMAT), 1) << err;
    EXPECT_STREQ(g_script.ss[0], "hi");
    EXPECT_EQ(g_save.cursor, 5u);

    // A loaded string of 1100 bytes is reported and cut before the double-byte character that
    // would cross the 1023rd byte.
    Bytes rec = {2};
    rec.insert(rec.end(), 1022, 'a');
    rec.insert(rec.end(), {0x82, 0xA0});
    rec.insert(rec.end(), 76, 'b');
    rec.push_back(0);
    load_stream(rec);
    Code one;
    one.op(OP_read_save_string, {});
    err = run(one);
    EXPECT_EQ(count(err, "書き込み文字列が長すぎる\\n_ss0"), 1) << err;
    EXPECT_EQ(std::string(g_script.ss[0]), std::string(1022, 'a'));
    EXPECT_EQ(g_save.cursor, rec.size());
}

TEST_F(SaveStreamTest, ReadBuffer) {
    const Bytes block = {3, 3, 0, 0, 0, 9, 8, 7};
    Bytes image = {4, 5, 0, 2, 0};
    for (int i = 0; i < 32; ++i) image.push_back(uint8_t(100 + i));
    struct Case {
        const char* what;
        Bytes stream;  // empty: no stream
        int number;
        bool replaced;  // buffer 5, which holds an image 5 x 2 before, gets the record
        uint32_t cursor;
        int range_reports;
    };
    const Case cases[] = {
        {"block", block, 5, true, 8, 0},
        {"image", image, 5, true, 37, 0},
        {"integer record", int_record(1), 5, false, 0, 0},
        {"block into 300", block, 300, false, 8, 1},
        {"image into 300", image, 300, false, 37, 1},
        {"no stream", {}, 5, false, 0, 0},
        {"block beyond the content", {3, 9, 0, 0, 0, 1}, 5, false, 0, 0},
    };
    for (const Case& c : cases) {
        savedata_shutdown();
        if (!c.stream.empty()) load_stream(c.stream);
        Image* old = counting_image(false);
        buffer_store(&g_script.global[5], BK_IMAGE, old, 0);
        Code code;
        code.op(OP_read_save_buffer, {c.number});
        const std::string err = run(code);
        EXPECT_EQ(count(err, "dialog:"), c.range_reports) << c.what << ": " << err;
        EXPECT_EQ(count(err, BUFFER_RANGE_300), c.range_reports) << c.what << ": " << err;
        EXPECT_EQ(g_save.cursor, c.cursor) << c.what;
        const BufferSlot& slot = g_script.global[5];
        if (!c.replaced) {
            EXPECT_EQ(slot.kind, BK_IMAGE) << c.what;
            EXPECT_EQ(slot.data, old) << c.what;
        } else if (c.stream[0] == SAVE_BLOCK) {
            ASSERT_EQ(slot.kind, BK_DATA) << c.what;
            ASSERT_EQ(slot.size, 3);
            EXPECT_EQ(Bytes(static_cast<uint8_t*>(slot.data), static_cast<uint8_t*>(slot.data) + 3),
                      Bytes({9, 8, 7}));
        } else {
            ASSERT_EQ(slot.kind, BK_IMAGE) << c.what;
            const Image* got = static_cast<const Image*>(slot.data);
            EXPECT_EQ(got->width, 5);
            EXPECT_EQ(got->height, 2);
            EXPECT_EQ(got->alpha, nullptr);
            EXPECT_EQ(Bytes(got->pixels, got->pixels + 32), Bytes(image.begin() + 5, image.end())) << c.what;
        }
    }
}

TEST_F(SaveStreamTest, WriteBufferOtherKinds) {
    colour_create(7, 1, 2, 3);
    Code c;
    c.op(OP_write_save_buffer, {7});    // a colour: nothing
    c.op(OP_write_save_buffer, {8});    // empty: nothing
    c.op(OP_write_save_buffer, {300});  // reported
    const std::string err = run(c);
    EXPECT_EQ(count(err, "dialog:"), 1) << err;
    EXPECT_EQ(count(err, BUFFER_RANGE_300), 1) << err;
    EXPECT_EQ(g_save.base, nullptr);
    EXPECT_EQ(g_save.cursor, 0u);
}

}  // namespace
