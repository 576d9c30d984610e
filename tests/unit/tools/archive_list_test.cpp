// engine-archive's reader flags the records that the Windows engine's named lookup (which stops at
// the first greater record and lower-cases the wanted name) can never find.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "test_support.h"

// The reader is part of the tool's executable; it is compiled into this test directly.
#include "../../../tools/engine-archive/read.cpp"

namespace {

TEST(ArchiveToolList, FlagsRecordsTheWindowsLookupMisses) {
    test_support::TempDir dir;
    for (const char* name : {"bg.bmp", "bg_00.bmp", "bg_01.bmp", "up.bmp"}) {
        FILE* f = std::fopen((dir / name).c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fputs(name, f);
        std::fclose(f);
    }
    CreateOptions options;
    options.archive = dir / "a.kxp";
    options.named = true;
    options.buckets = 1;
    std::string error;
    // Entry names come from relative paths: run the tool in the folder.
    char here[4096];
    ASSERT_NE(getcwd(here, sizeof here), nullptr);
    ASSERT_EQ(chdir(dir.path.c_str()), 0);
    const bool created = create_archive(options, {"bg.bmp", "bg_00.bmp", "bg_01.bmp", "up.bmp"}, error);
    ASSERT_EQ(chdir(here), 0);
    ASSERT_TRUE(created) << error;

    // The one list holds bg.bmp, bg_00.bmp, bg_01.bmp, up.bmp in the Windows order. Move bg_01.bmp
    // to the front, as a byte-wise sort would not but a careless tool might: it hides both bg.bmp
    // and bg_00.bmp (which still sorts after the record right before it). And spell up.bmp with
    // a capital.
    std::vector<uint8_t> bytes = test_support::read_file_bytes(options.archive);
    const size_t list = bytes[12] | bytes[13] << 8 | bytes[14] << 16 | size_t(bytes[15]) << 24;
    std::vector<std::vector<uint8_t>> records;
    for (size_t at = list; bytes[at] != 0; at += bytes[at])
        records.emplace_back(bytes.begin() + long(at), bytes.begin() + long(at + bytes[at]));
    ASSERT_EQ(records.size(), 4u);
    ASSERT_EQ(std::string(reinterpret_cast<const char*>(&records[2][5])), "bg_01.bmp");
    std::rotate(records.begin(), records.begin() + 2, records.begin() + 3);
    records[3][5] = 'U';
    size_t at = list;
    for (const auto& r : records) {
        std::copy(r.begin(), r.end(), bytes.begin() + long(at));
        at += r.size();
    }
    std::ofstream(options.archive, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), long(bytes.size()));

    ArchiveIndex index;
    ASSERT_TRUE(read_archive_index(options.archive, index, error)) << error;
    ASSERT_EQ(index.entries.size(), 4u);
    struct Want {
        const char* name;
        bool in_order, lower_case;
    } want[] = {{"bg_01.bmp", true, true}, {"bg.bmp", false, true}, {"bg_00.bmp", false, true}, {"Up.bmp", true, false}};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(index.entries[i].name, want[i].name);
        EXPECT_EQ(index.entries[i].in_order, want[i].in_order) << want[i].name;
        EXPECT_EQ(index.entries[i].lower_case, want[i].lower_case) << want[i].name;
        EXPECT_TRUE(index.entries[i].reachable) << want[i].name << ": the engine's own lookup finds it";
    }
}

TEST(ArchiveToolList, RefusesNamesTheWindowsLookupCannotTellApart) {
    // "a" with the half-width voiced mark U+FF9E and with the full-width one U+309B.
    test_support::TempDir dir;
    for (const char* name : {"a\xEF\xBE\x9E", "a\xE3\x82\x9B"}) std::fclose(std::fopen((dir / name).c_str(), "wb"));
    CreateOptions options;
    options.archive = dir / "a.kxp";
    options.named = true;
    options.buckets = 1;
    char here[4096];
    ASSERT_NE(getcwd(here, sizeof here), nullptr);
    ASSERT_EQ(chdir(dir.path.c_str()), 0);
    std::string error;
    const bool created = create_archive(options, {"a\xEF\xBE\x9E", "a\xE3\x82\x9B"}, error);
    ASSERT_EQ(chdir(here), 0);
    EXPECT_FALSE(created);
    EXPECT_NE(error.find("one name to the Windows lookup"), std::string::npos) << error;
}

}  // namespace
