// Helpers for the save stream and save file tests: a fresh script machine with the save opcodes
// in a temporary game folder, hand-assembled instructions, and byte helpers.
#pragma once
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "test_support.h"
#include "common/byteorder.h"
#include "files/files.h"
#include "graphics/graphics.h"
#include "savedata/savedata.h"
#include "script/opcodes.h"
#include "script/script.h"

namespace save_test {

using Bytes = std::vector<uint8_t>;

// The checksum as its definition reads, one byte at a time.
inline uint32_t plain_checksum(const uint8_t* b, size_t count) {
    uint32_t sum = 0;
    for (size_t i = 0; i < count; ++i) sum += (uint32_t(b[i]) << (i % 24)) | uint32_t(i);
    return sum;
}

// A save file of n = stream length around the given payload, with a correct checksum.
inline Bytes file_of(uint32_t n, const Bytes& payload) {
    Bytes f(4, 0);
    append_le32(f, n);
    f.insert(f.end(), payload.begin(), payload.end());
    const uint32_t sum = plain_checksum(f.data() + 4, f.size() - 4);
    for (int i = 0; i < 4; ++i) f[i] = uint8_t(sum >> (8 * i));
    return f;
}

// A script image of one instruction per call; integer operands are 32-bit constants, text
// operands inline texts.
struct Code {
    static constexpr uint8_t HEADER[16] = {'K', 'V', 'S', 'y', 's', 'S', 'C', 0, 0, 0, 0, 0, 0, 0, 0, 0};
    Bytes b{HEADER, HEADER + sizeof HEADER};
    Code& op(uint8_t opcode, std::initializer_list<int32_t> operands) {
        b.push_back(opcode);
        for (int32_t v : operands) int_operand(v);
        return *this;
    }
    Code& op_text(uint8_t opcode, const char* text) {
        b.push_back(opcode);
        text_operand(text);
        return *this;
    }
    void int_operand(int32_t v) {
        b.insert(b.end(), {0x0F, uint8_t(uint32_t(v) >> 24), uint8_t(uint32_t(v) >> 16),
                           uint8_t(uint32_t(v) >> 8), uint8_t(v), 0xFF});
    }
    void text_operand(const char* text) {
        b.insert(b.end(), text, text + std::strlen(text) + 1);
    }
    Bytes image() const {
        Bytes out = b;
        out.push_back(255);  // end
        const uint32_t n = uint32_t(out.size());
        out[8] = uint8_t(n >> 16);
        out[9] = uint8_t(n >> 8);
        out[10] = uint8_t(n);
        return out;
    }
};

class SaveFixture : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        graphics_init();
        savedata_init();
    }
    void SetUp() override {
        setenv("ENGINE_DIALOGS", "", 1);  // dialogs take their default answer (Yes), logged to stderr
        script_reset();
        savedata_shutdown();
        ASSERT_TRUE(variables_alloc(8, 8));
        char tmpl[] = "/tmp/engine-save-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        files_init_with_overlay(dir_, "");
    }
    void TearDown() override {
        script_reset();
        savedata_shutdown();
        ASSERT_EQ(system(("rm -rf '" + dir_ + "'").c_str()), 0);
    }

    // Runs the code as the only context to its end; returns what it wrote to stderr.
    std::string run(const Code& c) {
        return test_support::run_script_image(c.image(), 1000);
    }

    // The stream's content as bytes (base to end).
    static Bytes content() {
        return g_save.base ? Bytes(g_save.base, g_save.base + g_save.end) : Bytes();
    }
    // Makes the stream hold exactly these bytes, cursor at the start.
    static void load_stream(const Bytes& bytes) {
        ASSERT_TRUE(save_replace(bytes.data(), uint32_t(bytes.size()), uint32_t(bytes.size())));
    }

    std::string path(const char* name) const { return dir_ + "/" + name; }
    void write_host(const char* name, const Bytes& bytes) const {
        FILE* f = std::fopen(path(name).c_str(), "wb");
        ASSERT_NE(f, nullptr);
        if (!bytes.empty()) {
            ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
        }
        std::fclose(f);
        files_cache_clear();
    }
    Bytes read_host(const char* name) const {
        Bytes out;
        FILE* f = std::fopen(path(name).c_str(), "rb");
        if (!f) return out;
        uint8_t buf[4096];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.insert(out.end(), buf, buf + n);
        std::fclose(f);
        return out;
    }
    bool host_file_exists(const char* name) const {
        FILE* f = std::fopen(path(name).c_str(), "rb");
        if (f) std::fclose(f);
        return f != nullptr;
    }

    static int count(const std::string& text, const char* what) {
        int n = 0;
        for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
        return n;
    }

    std::string dir_;
};

// The report texts as the dialog lines show them (UTF-8, line feeds as \n).
constexpr const char* DATA_FORMAT = "データの形式が異常";
constexpr const char* BUFFER_RANGE_300 = "範囲外バッファアクセス\\nBufNo = 300";

}  // namespace save_test
