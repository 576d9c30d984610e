// Whole programs through the assembler and the disassembler: image layout, string operands,
// argument lists, selectors, switch tables, line numbers, error lines, and exact round trips of
// byte code that the readable forms do not cover. Expected bytes are written out by hand.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "../../../tools/scriptsrc/disassembler.h"

namespace {

using scriptsrc::Bytes;

Bytes bytes_of(const std::vector<int>& v) {
    Bytes b;
    for (int x : v) b += char(uint8_t(x));
    return b;
}

std::string hex(const Bytes& b) {
    std::string s;
    char buf[4];
    for (unsigned char c : b) {
        std::snprintf(buf, sizeof buf, "%02X ", c);
        s += buf;
    }
    return s;
}

Bytes assemble_ok(const std::string& source, const scriptsrc::AsmOptions& options = {}) {
    const scriptsrc::AsmOutput out = scriptsrc::assemble(source, options);
    for (const scriptsrc::AsmMessage& m : out.errors) ADD_FAILURE() << "line " << m.line << ": " << m.text;
    return out.image;
}

std::string disassemble_ok(const Bytes& image) {
    const scriptsrc::DisasmOutput out =
        scriptsrc::disassemble(reinterpret_cast<const uint8_t*>(image.data()), image.size());
    EXPECT_TRUE(out.ok) << out.error;
    return out.text;
}

const Bytes MAGIC = bytes_of({0x4B, 0x56, 0x53, 0x79, 0x73, 0x53, 0x43, 0x00});

TEST(AsmProgram, ImageLayoutWithLabels) {
    const Bytes image = assemble_ok(
        "top:\n"
        "    eval _is[0] = 1\n"
        "    jump_if_true _is[0], top  ; back to the first instruction\n"
        "    end\n");
    const Bytes want = MAGIC + bytes_of({0x00, 0x00, 0x1C, 0x00, 0x00, 0x00, 0x00, 0x00,  // size 28, no lines
                                         0x00, 0x10, 0x01, 0x40, 0xFF,                    // eval
                                         0x26, 0x10, 0xFF, 0x00, 0x00, 0x10,              // jump_if_true 16
                                         0xFF});
    EXPECT_EQ(hex(image), hex(want));
}

TEST(AsmProgram, LineNumbersAndSourceName) {
    const Bytes image = assemble_ok(
        ".source \"abcde\"\n"
        "    nop\n"
        "@7 end\n"
        "    jump 0x20\n");
    // The code starts at 22: 16 header bytes and "abcde" with its terminator.
    const Bytes want = MAGIC + bytes_of({0x00, 0x00, 0x22, 0x01, 0x00, 0x00, 0x00, 0x00}) + "abcde" +
                       bytes_of({0x00, 0x00, 0x02, 0x30, 0x00, 0x07, 0xFF, 0x00, 0x04, 0x29, 0x00, 0x00, 0x20});
    EXPECT_EQ(hex(image), hex(want));

    // --lines names the source and turns line numbers on without a directive.
    scriptsrc::AsmOptions options;
    options.lines = true;
    options.source_name = "s";
    const Bytes image2 = assemble_ok("end\n", options);
    EXPECT_EQ(hex(image2), hex(MAGIC + bytes_of({0x00, 0x00, 0x15, 0x01, 0, 0, 0, 0, 's', 0x00, 0x00, 0x01, 0xFF})));
}

TEST(AsmProgram, EndAloneIsTheEndByteAndWithAValueTheOpcode) {
    const Bytes image = assemble_ok("end\nend 0\n");
    EXPECT_EQ(hex(image.substr(16)), hex(bytes_of({0xFF, 0x19, 0x00, 0xFF})));
}

struct OperandCase {
    char kind;
    const char* source;
    std::vector<int> bytes;
};

TEST(AsmProgram, OperandForms) {
    const OperandCase cases[] = {
        {'S', "\"A\"", {0x41, 0x00}},
        {'S', "\"\"", {0x00}},
        {'S', "_ss[0]", {0x01, 0x00}},
        {'S', "_sg[255]", {0x03, 0xFF}},
        {'S', "_sg[300]", {0x09, 0x01, 0x2C}},
        {'S', "_ss[70000]", {0x0D, 0x0F, 0x00, 0x01, 0x11, 0x70, 0xFF}},
        {'S', "_ss[_is[1]]", {0x0D, 0x11, 0xFF}},
        {'S', "_sg[(5)]", {0x0F, 0x05, 0xFF}},
        {'S', "$2[5]", {0x02, 0x05}},
        {'S', "$7[5]", {0x07, 0x00, 0x05}},
        {'S', "$30[1]", {0x1E, 0x01, 0xFF}},
        {'S', "\"テ表\"", {0x83, 0x65, 0x95, 0x5C, 0x00}},
        {'S', "\"a\\n\\t\\\"\\\\\\x81\\x40\"", {0x61, 0x0A, 0x09, 0x22, 0x5C, 0x81, 0x40, 0x00}},
        {'R', "()", {0x00}},
        {'R', "(1, \"a\", #7 2, _ss[1])", {0x02, 0x01, 0xFF, 0x01, 0x61, 0x00, 0x07, 0x02, 0xFF, 0x01, 0x01, 0x01, 0x00}},
        {'L', "\"k\"", {0x01, 0x6B, 0x00}},
        {'L', "5", {0x00, 0x05, 0xFF}},
        {'L', "#9 _ss[2]", {0x09, 0x01, 0x02}},
        {'E', "<0D 05 FF>", {0x0D, 0x05, 0xFF}},
        {'b', "200", {0xC8}},
        {'w', "0x1234", {0x12, 0x34}},
    };
    for (const OperandCase& k : cases) {
        Bytes out;
        EXPECT_TRUE(scriptsrc::compile_operand_text(k.source, k.kind, out)) << k.source;
        EXPECT_EQ(hex(out), hex(bytes_of(k.bytes))) << k.source;
    }
    const OperandCase refused[] = {
        {'S', "\"\\x01a\"", {}},  // would be read as a variable reference
        {'S', "\"a\\x00\"", {}},
        {'S', "\"abc", {}},
        {'S', "\"\\q\"", {}},
        {'S', "\"é\"", {}},  // no CP932 form
        {'S', "_ss", {}},
        {'S', "$0[1]", {}},
        {'S', "$3[256]", {}},
        {'R', "(#0 1)", {}},
        {'R', "(<01>)", {}},
        {'R', "(#1 5)", {}},
        {'R', "(#3 \"a\")", {}},
        {'R', "(1, 2", {}},
        {'L', "#0 \"a\"", {}},
        {'b', "256", {}},
        {'E', "<0D 5>", {}},
    };
    for (const OperandCase& k : refused) {
        Bytes out;
        EXPECT_FALSE(scriptsrc::compile_operand_text(k.source, k.kind, out)) << k.source;
    }
}

TEST(AsmProgram, SwitchTableAndSelector) {
    const Bytes image = assemble_ok(
        "    switch 1, (a, b)\n"
        "a:\n"
        "b:  lookup_line 3, \"k\"\n"
        "    end\n");
    EXPECT_EQ(hex(image.substr(16)), hex(bytes_of({0x2A, 0x01, 0xFF, 0x00, 0x02, 0x00, 0x00, 0x1B, 0x00, 0x00, 0x1B,
                                                   0x36, 0x03, 0xFF, 0x01, 0x6B, 0x00, 0xFF})));
}

TEST(AsmProgram, ErrorsNameTheirLine) {
    const scriptsrc::AsmOutput out = scriptsrc::assemble(
        "nop\n"             // 1
        "frobnicate 1\n"    // 2
        "jump nowhere\n"    // 3
        "eval 1,\n"         // 4
        "eval\n"            // 5
        "eval 1, 2\n"       // 6
        ".bogus\n"          // 7
        "x:\n"              // 8
        "x:\n"              // 9
        "end 1 2\n"         // 10
        "@3 nop\n"          // 11: no line numbers in this image
        ".source \"n\"\n"   // 12: after code
        "eval \"text\"\n");  // 13
    std::map<int, std::string> by_line;
    for (const scriptsrc::AsmMessage& m : out.errors) by_line[m.line] += m.text + "|";
    const std::map<int, const char*> want = {
        {2, "unknown instruction"}, {3, "undefined label"}, {4, "too many operands"},
        {5, "missing operand 1"},   {6, "too many operands"}, {7, "unknown directive"},
        {9, "defined twice"},       {10, "unexpected '2'"},   {11, "@N needs line numbers"},
        {12, "before the first instruction"}, {13, "operand 1 (E)"},
    };
    for (const auto& [line, part] : want)
        EXPECT_NE(by_line[line].find(part), std::string::npos) << "line " << line << ": " << by_line[line];
    EXPECT_EQ(by_line.size(), want.size());
    EXPECT_TRUE(out.image.empty());
}

// Each bad source gets one message, at the place of the mistake rather than where the parser
// noticed that something was missing. Columns count characters from 1.
TEST(AsmProgram, ErrorsPointAtTheMistake) {
    struct Case {
        const char* source;
        int line, column;
        const char* message;  // a part of the message
    };
    const Case cases[] = {
        {"load_file 20 \"a\", 0, 0", 1, 14, "expected ',' before operand 2, found a text"},
        {"nop\n  blit 1, 2, 3 4, 5, 6, 7, 8, 9, 10, 11, 12", 2, 16, "expected ',' before operand 4, found '4'"},
        {"eval _is[0 = 1", 1, 9, "unclosed '['"},
        {"eval (1 + 2", 1, 6, "unclosed '('"},
        {"call (1, \"a\", _is[2]\ntarget: nop", 1, 6, "unclosed '('"},
        {"call (1, \"(\" 2), target\ntarget: nop", 1, 14, "expected ',' or ')' in the argument list"},
        {"switch 1, (a, b\na: b: nop", 1, 11, "unclosed '('"},
        {"eval _is[1)", 1, 11, "')' does not close the '[' at column 9"},
        {"eval 1)", 1, 7, "')' without a matching '('"},
        {"eval 1 ; (a comment", 0, 0, nullptr},
        {"set_string 1, \"x]\" ]", 1, 20, "']' without a matching '['"},
        {"jump_if_true 1", 1, 15, "missing operand 2 (A24)"},
        {"eval 1 2", 1, 8, "unexpected '2' after the operands"},
        {"set_string 1, \"日本\" x", 1, 20, "unexpected 'x'"},
        {"eval 1 + frob", 1, 14, "unknown name 'frob'"},
        {"load_file 20, 5, 0, 0", 1, 15, "operand 2 (S): expected a string operand"},
        {"start:  frobnicate 1", 1, 9, "unknown instruction 'frobnicate'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        const scriptsrc::AsmOutput out = scriptsrc::assemble(c.source);
        if (!c.message) {
            EXPECT_TRUE(out.errors.empty());
            continue;
        }
        ASSERT_EQ(out.errors.size(), 1u);
        const scriptsrc::AsmMessage& m = out.errors[0];
        EXPECT_EQ(m.line, c.line);
        EXPECT_EQ(m.column, c.column);
        EXPECT_NE(m.text.find(c.message), std::string::npos) << m.text;
    }
}

TEST(Disasm, FallsBackToExactFormsForUnusualCode) {
    const Bytes image = MAGIC + bytes_of({0x00, 0x00, 0x25, 0x00, 0x00, 0x00, 0x00, 0x00,
                                          0x00, 0x0D, 0x05, 0xFF,         // 16: eval with an 8-bit 5
                                          0x29, 0x00, 0x00, 0x11,         // 20: jump into that instruction
                                          0x41,                           // 24: a byte without a handler
                                          0x00, 0x48, 0xFF,               // 25: eval with an undefined token
                                          0x29, 0x00, 0x00, 0x19,         // 28: jump to 25
                                          0x2A, 0x01, 0xFF, 0x00, 0x05}); // 32: switch table cut short
    const std::string text = disassemble_ok(image);
    EXPECT_EQ(text,
              "    eval i8(5)\n"
              "    jump 0x11\n"
              "    .byte 0x41\n"
              "L_19:\n"
              "    eval <48 FF>\n"
              "    jump L_19\n"
              "    .byte 0x2A, 0x01, 0xFF, 0x00, 0x05\n");
    EXPECT_EQ(hex(assemble_ok(text)), hex(image));
}

TEST(Disasm, HeaderFieldsAndLabelsInsideByteRuns) {
    // Flag byte 5, a reserved word, a lying size field, a source name that is not UTF-8, and a
    // jump into the middle of undecodable bytes.
    Bytes image = MAGIC + bytes_of({0x00, 0x01, 0x00, 0x05, 0xDE, 0xAD, 0xBE, 0xEF, 0x81, 0x00,  // name: 0x81
                                    0x00, 0x09, 0x29, 0x00, 0x00, 0x1A,                          // 18: @9 jump 26
                                    0xC8, 0xC9, 0xCA, 0xCB});                                    // 24: bytes
    const std::string text = disassemble_ok(image);
    EXPECT_NE(text.find(".source \"\\x81\", 5\n"), std::string::npos) << text;
    EXPECT_NE(text.find(".reserved 0xDEADBEEF\n"), std::string::npos) << text;
    EXPECT_NE(text.find(".size 256\n"), std::string::npos) << text;
    EXPECT_NE(text.find("L_1A:\n    .byte 0xCA, 0xCB\n"), std::string::npos) << text;
    EXPECT_EQ(hex(assemble_ok(text)), hex(image));
}

TEST(Disasm, KeepsSourceLinesWhereItCan) {
    const std::string source =
        ".source \"main\"\n"
        "; two lines of comment\n"
        ";\n"
        "start:\n"
        "    nop\n"      // line 5
        "\n"
        "    jump start\n"  // line 7
        "@2 end\n";
    const Bytes image = assemble_ok(source);
    const std::string text = disassemble_ok(image);
    // Instructions land on their recorded lines; a line number that went backwards is explicit.
    std::vector<std::string> lines;
    for (size_t at = 0; at < text.size();) {
        const size_t nl = text.find('\n', at);
        lines.push_back(text.substr(at, nl - at));
        at = nl + 1;
    }
    ASSERT_GE(lines.size(), 8u) << text;
    EXPECT_EQ(lines[4], "    nop");
    EXPECT_EQ(lines[6], "    jump L_15");
    EXPECT_EQ(lines[7], "    @2 end");
    EXPECT_EQ(hex(assemble_ok(text)), hex(image));
}

TEST(Disasm, RefusesWhatIsNoScriptImage) {
    const Bytes short_image = MAGIC + bytes_of({0, 0, 15});
    const Bytes wrong_magic = bytes_of({'K', 'V', 'S', 'y', 's', 'S', 'C', 'X', 0, 0, 16, 0, 0, 0, 0, 0});
    const Bytes open_name = MAGIC + bytes_of({0, 0, 18, 1, 0, 0, 0, 0, 'a', 'b'});
    for (const Bytes& b : {short_image, wrong_magic, open_name}) {
        const scriptsrc::DisasmOutput out = scriptsrc::disassemble(reinterpret_cast<const uint8_t*>(b.data()), b.size());
        EXPECT_FALSE(out.ok) << hex(b);
    }
}

}  // namespace
