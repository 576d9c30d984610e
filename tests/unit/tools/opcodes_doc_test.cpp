// docs/opcodes.md against the opcode index: one section per opcode, in order, under its number and
// name, whose form line gives the operand kinds the assembler reads, and whose example assembles
// and uses the opcode. Every other assembler example of the page must assemble too.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "../../../tools/scriptsrc/assembler.h"

namespace {

struct Section {
    std::string heading;  // the text after "### "
    std::string body;     // up to the next heading of level 2 or 3
};

struct Page {
    std::vector<Section> opcodes;       // the sections under "## Opcodes"
    std::vector<std::string> examples;  // every ```asm block of the page
};

Page read_page() {
    std::ifstream in(ENGINE_TEST_DATA "/../../docs/opcodes.md");
    EXPECT_TRUE(in.good()) << "docs/opcodes.md cannot be read";
    Page page;
    std::string line, block;
    bool in_opcodes = false, in_asm = false, in_other_block = false;
    while (std::getline(in, line)) {
        if (in_asm || in_other_block) {
            if (line == "```") {
                if (in_asm) page.examples.push_back(block);
                in_asm = in_other_block = false;
            } else {
                block += line + "\n";
            }
        } else if (line == "```asm") {
            in_asm = true;
            block.clear();
        } else if (line.rfind("```", 0) == 0) {
            in_other_block = true;
        } else if (line.rfind("## ", 0) == 0) {
            in_opcodes = line == "## Opcodes";
        } else if (in_opcodes && line.rfind("### ", 0) == 0) {
            page.opcodes.push_back(Section{line.substr(4), ""});
            continue;
        }
        if (in_opcodes && !page.opcodes.empty()) page.opcodes.back().body += line + "\n";
    }
    EXPECT_FALSE(in_asm || in_other_block) << "a code block is not closed";
    return page;
}

// The example blocks of a section body, in order.
std::vector<std::string> examples_in(const std::string& body) {
    std::vector<std::string> out;
    for (size_t at = body.find("```asm\n"); at != std::string::npos; at = body.find("```asm\n", at)) {
        at += 7;
        const size_t stop = body.find("```\n", at);
        if (stop == std::string::npos) break;
        out.push_back(body.substr(at, stop - at));
        at = stop + 4;
    }
    return out;
}

// True when a line of the source is an instruction of that opcode (after an optional label).
bool uses_opcode(const std::string& source, const std::string& name) {
    std::istringstream lines(source);
    std::string line;
    while (std::getline(lines, line)) {
        const size_t colon = line.find(':');
        const size_t comment = line.find(';');
        if (colon != std::string::npos && (comment == std::string::npos || colon < comment) &&
            line.find('"') > colon)
            line = line.substr(colon + 1);
        std::istringstream words(line);
        std::string first;
        if (words >> first && first == name) return true;
    }
    return false;
}

TEST(OpcodeReference, NamesEveryOpcodeWithItsOperands) {
    const Page page = read_page();
    ASSERT_EQ(page.opcodes.size(), size_t(OPCODE_ROW_COUNT)) << "one section per opcode of the index";
    for (int i = 0; i < OPCODE_ROW_COUNT; ++i) {
        const OpcodeInfo& row = OPCODE_ROWS[i];
        const Section& s = page.opcodes[size_t(i)];
        const std::string want = std::to_string(row.number) + " " + row.name;
        EXPECT_EQ(s.heading, want) << "section " << i;
        // "Form: `load_file E, S, E, E`", as the assembler names the operand kinds.
        const std::string form = "Form: `" + scriptsrc::instruction_form(row) + "`\n";
        EXPECT_NE(s.body.find(form), std::string::npos) << want << ": no line " << form << s.body;
        // Each operand is described: a bullet per operand, or "No operands" for none.
        if (!*row.operands) {
            EXPECT_NE(s.body.find("- No operands"), std::string::npos) << want;
        }
        EXPECT_NE(s.body.find("- Result"), std::string::npos) << want << ": no result line";
    }
}

TEST(OpcodeReference, ExamplesAssembleAndUseTheirOpcode) {
    const Page page = read_page();
    for (const Section& s : page.opcodes) {
        const std::vector<std::string> examples = examples_in(s.body);
        ASSERT_FALSE(examples.empty()) << s.heading << ": no example";
        const std::string name = s.heading.substr(s.heading.find(' ') + 1);
        bool used = false;
        for (const std::string& e : examples) used = used || uses_opcode(e, name);
        EXPECT_TRUE(used) << s.heading << ": the example does not use " << name;
    }
    ASSERT_GE(page.examples.size(), page.opcodes.size());
    for (const std::string& source : page.examples) {
        const scriptsrc::AsmOutput out = scriptsrc::assemble(source);
        for (const scriptsrc::AsmMessage& m : out.errors)
            ADD_FAILURE() << "line " << m.line << ":" << m.column << ": " << m.text << "\n" << source;
        EXPECT_FALSE(out.image.empty()) << source;
    }
}

}  // namespace
