// Archive lookups (numbered and named), opening and reading plain files and stored entries, and
// malformed archives.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>

#include "files/files.h"
#include "files_test_util.h"

namespace {

std::string load_text(const char* name, int number) {
    uint32_t size = 0;
    uint8_t* data = resource_load(name, number, &size);
    if (!data) return "<none>";
    std::string s(reinterpret_cast<char*>(data), size);
    std::free(data);
    return s;
}

int64_t lookup(const std::string& path, int number, const char* entry) {
    int fd = open(path.c_str(), O_RDONLY);
    if (fd < 0) return -100;
    int64_t r = archive_lookup(fd, number, entry);
    close(fd);
    return r;
}

TEST(NumberedArchive, LookupByNumber) {
    GameDir game;
    put_file(game / "data.kxp", numbered_archive({stored("one"), stored("two"), stored("three")}));
    put_file(game / "plain.txt", std::string("plain text"));

    EXPECT_EQ(load_text("data.kxp", 1), "one");
    EXPECT_EQ(load_text("data.kxp", 3), "three");
    EXPECT_EQ(load_text("data.kxp", 4), "<none>");     // N < number
    EXPECT_EQ(load_text("data.kxp", 2001), "<none>");  // above the highest number, whatever N is
    EXPECT_EQ(load_text("plain.txt", 0), "plain text");
    EXPECT_EQ(load_text("plain.txt", -5), "plain text");
    EXPECT_EQ(load_text("plain.txt", 1), "<none>");  // not an archive

    // Entry 1 starts right behind the 8-byte index header and 3 offsets.
    EXPECT_EQ(lookup(game / "data.kxp", 1, nullptr), 8 + 12);
    EXPECT_EQ(lookup(game / "data.kxp", 0, nullptr), 0);
    EXPECT_EQ(lookup(game / "plain.txt", 1, nullptr), -2);
    EXPECT_EQ(lookup(game / "data.kxp", 2001, nullptr), -3);
    EXPECT_EQ(lookup(game / "data.kxp", 1, "one"), -2);  // a name needs the named index
}

TEST(NumberedArchive, ManyEntriesUpToTheLimit) {
    GameDir game;
    std::vector<Entry> entries;
    for (int i = 1; i <= 2001; ++i) entries.push_back(stored(std::to_string(i)));
    put_file(game / "big.kxp", numbered_archive(entries));
    EXPECT_EQ(load_text("big.kxp", 2000), "2000");
    EXPECT_EQ(load_text("big.kxp", 2001), "<none>");
}

TEST(NamedArchive, LookupByName) {
    GameDir game;
    // Seven buckets; each name sits in bucket name_hash % 7 (bgm01.ogg 2, bg01.bmp 4, se.wav 0,
    // title.bmp 1, the katakana name 2), sorted within the bucket.
    const std::string kana = "\x83\x5A\x81\x5B\x83\x75.dat";
    put_file(game / "data.kxp",
             named_archive({{{"se.wav", stored("se")}},
                            {{"title.bmp", stored("title")}},
                            {{"bgm01.ogg", stored("music")}, {kana, stored("save")}},
                            {},
                            {{"bg01.bmp", stored("background")}},
                            {},
                            {}}));
    put_file(game / "blank.kxp", named_archive({{{" ", stored("blank entry")}}}));

    EXPECT_EQ(load_text("*BGM01.OGG*data.kxp", 0), "music");
    EXPECT_EQ(load_text("*bgm01.ogg*data.kxp", 77), "music");  // the number is ignored
    EXPECT_EQ(load_text(("*" + kana + "*data.kxp").c_str(), 0), "save");
    EXPECT_EQ(load_text("*Title.BMP*DATA.KXP", 0), "title");
    EXPECT_EQ(load_text("*se.wav*data.kxp", 0), "se");
    EXPECT_EQ(load_text("*bg01.bmp*data.kxp", 0), "background");
    EXPECT_EQ(load_text("**blank.kxp", 0), "blank entry");
    EXPECT_EQ(load_text("*missing.bmp*data.kxp", 0), "<none>");  // bucket has a list, name absent
    EXPECT_EQ(load_text("*bg02.bmp*data.kxp", 0), "<none>");
    EXPECT_EQ(load_text("*x*nothere.kxp", 0), "<none>");
    EXPECT_EQ(load_text("*bgm01.ogg", 0), "<none>");  // no second '*'
    EXPECT_EQ(lookup(game / "data.kxp", 1, nullptr), -2);  // a number needs the numbered index
}

// One bucket, records in the listed order: the walk steps over smaller names, stops at the first
// greater one, and then searches the rest of the list for the exact name, so that a record out of
// order (as a comparison that disagrees with the archive writer's would see it) is still found.
TEST(NamedArchive, LookupOrderAndTheRescan) {
    GameDir game;
    put_file(game / "u.kxp", named_archive({{
                                 {"b", stored("b first")},
                                 {"d", stored("d")},
                                 {"c", stored("c behind d")},  // out of order: hidden by "d"
                                 {"b", stored("b second")},    // duplicate: the first one wins
                                 {"e", stored("e")},
                             }}));
    EXPECT_EQ(load_text("*b*u.kxp", 0), "b first");
    EXPECT_EQ(load_text("*d*u.kxp", 0), "d");
    EXPECT_EQ(load_text("*c*u.kxp", 0), "c behind d");  // found by the rescan after stopping at "d"
    EXPECT_EQ(load_text("*e*u.kxp", 0), "e");
    EXPECT_EQ(load_text("*a*u.kxp", 0), "<none>");  // stops at once, not anywhere in the list
    EXPECT_EQ(load_text("*f*u.kxp", 0), "<none>");  // walks to the end
    EXPECT_EQ(load_text("*cc*u.kxp", 0), "<none>");
}

TEST(ResourceFile, PlainFileReadsAndRewinds) {
    GameDir game;
    Bytes content = noise(5000, 7);
    put_file(game / "blob.bin", content);
    put_file(game / "empty.bin", Bytes{});

    ResourceFile* f = resource_open("blob.bin", 0);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->size, 5000u);
    EXPECT_EQ(read_all(f, 1000), content);
    uint8_t byte;
    EXPECT_EQ(resource_read(f, &byte, 1), 0u);
    resource_rewind(f);
    EXPECT_EQ(read_all(f, 7), content);
    resource_close(f);

    EXPECT_EQ(resource_open("empty.bin", 0), nullptr);  // size 0 cannot be opened
    EXPECT_EQ(resource_open("absent.bin", 0), nullptr);
    EXPECT_EQ(resource_open(".", 0), nullptr);          // a folder is not a file
    uint8_t* data = reinterpret_cast<uint8_t*>(1);
    uint32_t size = 99;
    EXPECT_EQ(resource_load_status("empty.bin", 0, &data, &size), -1);
    EXPECT_EQ(data, nullptr);
    EXPECT_EQ(resource_load_status("blob.bin", 0, &data, &size), 0);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(Bytes(data, data + size), content);
    std::free(data);
}

TEST(ResourceFile, StoredEntryReadsOnlyItsOwnBytes) {
    GameDir game;
    Bytes archive = numbered_archive({stored("first"), stored("second entry"), stored("3")});
    put_file(game / "d.kxp", archive);
    ResourceFile* f = resource_open("d.kxp", 2);
    ASSERT_NE(f, nullptr);
    char buf[64] = {};
    EXPECT_EQ(resource_read(f, buf, sizeof buf), 12u);
    EXPECT_STREQ(buf, "second entry");
    resource_rewind(f);
    EXPECT_EQ(resource_read(f, buf, 6), 6u);
    EXPECT_EQ(std::string(buf, 6), "second");
    resource_close(f);
    f = resource_open("d.kxp", 0);  // the whole file
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(read_all(f, 4096), archive);
    resource_close(f);
}

// Malformed indexes never read outside the file or the lists; each is refused or the missing bytes
// come out as zeros. Run under AddressSanitizer, an out-of-bounds read fails the test.
TEST(MalformedArchive, LookupsFailCleanly) {
    GameDir game;
    struct Case {
        const char* what;
        Bytes archive;
        int number;
        std::string entry;  // empty: numbered lookup
        int64_t expected;
    };
    auto named_one = [](const std::string& name) { return named_archive({{{name, stored("x")}}}); };
    std::vector<Case> cases;

    cases.push_back({"empty file", {}, 1, "", -2});
    cases.push_back({"three bytes", {'K', 'V', 'S'}, 1, "", -2});
    cases.push_back({"magic only", {'K', 'V', 'S', '6'}, 1, "", -3});
    cases.push_back({"named magic only", {'K', 'V', 'S', '7'}, 0, "a", -3});
    {
        Bytes b = numbered_archive({stored("a"), stored("b")});
        put_le32(b.data() + 4, 1000);  // N promises more offsets than the file holds
        b.resize(12);
        cases.push_back({"index shorter than N", b, 2, "", -3});
    }
    {
        Bytes b = numbered_archive({stored("a")});
        put_le32(b.data() + 8, 1u << 30);
        cases.push_back({"entry offset beyond the file", b, 1, "", -3});
        put_le32(b.data() + 8, 0);
        cases.push_back({"entry offset 0", b, 1, "", -3});
        put_le32(b.data() + 8, static_cast<uint32_t>(b.size() - 4));
        cases.push_back({"entry header cut by the file end", b, 1, "", -3});
    }
    {
        Bytes b = named_one("a");
        put_le32(b.data() + 4, 513);
        cases.push_back({"513 buckets", b, 0, "a", -3});
        put_le32(b.data() + 4, 0);
        cases.push_back({"0 buckets", b, 0, "a", -3});
        put_le32(b.data() + 4, 400);  // the bucket table would run past the file
        cases.push_back({"bucket table past the file", b, 0, "a", -3});
    }
    {
        Bytes b = named_one("a");
        put_le32(b.data() + 8, 0xFFFFFFF0u);
        cases.push_back({"list size beyond the file", b, 0, "a", -3});
        b = named_one("a");
        put_le32(b.data() + 12, 0xFFFFFF00u);
        cases.push_back({"list offset beyond the file", b, 0, "a", -3});
    }
    {
        // List: record "a" (7 bytes) then terminator; the list starts at 16.
        Bytes b = named_one("a");
        b[16] = 200;
        cases.push_back({"record length overruns the list", b, 0, "a", -3});
        b[16] = 3;
        cases.push_back({"record length below 6", b, 0, "a", -3});
        b = named_one("a");
        b[16 + 6] = 'x';  // the name's terminating zero
        cases.push_back({"record name not terminated", b, 0, "a", -3});
        b = named_one("a");
        put_le32(b.data() + 8, 7);  // size excludes the terminating record
        cases.push_back({"list without its terminator, name absent", b, 0, "b", -3});
        b = named_one("a");
        b[17] = b[18] = b[19] = 0;
        b[20] = 3;  // entry offset 3: inside the index
        cases.push_back({"record entry offset inside the header", b, 0, "a", -3});
        b[17] = 0x7F;
        cases.push_back({"record entry offset beyond the file", b, 0, "a", -3});
    }
    cases.push_back({"wanted name above 249 bytes", named_one(std::string(249, 'x')), 0,
                     std::string(250, 'x'), -3});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        put_file(game / "bad.kxp", c.archive);
        bool named = !c.entry.empty();
        EXPECT_EQ(lookup(game / "bad.kxp", c.number, named ? c.entry.c_str() : nullptr), c.expected);
        std::string name = named ? "*" + c.entry + "*bad.kxp" : "bad.kxp";
        EXPECT_EQ(resource_open(name.c_str(), c.number), nullptr);
    }

    // A 249-byte name is the longest there is and is found.
    std::string longest(249, 'x');
    put_file(game / "long.kxp", named_one(longest));
    EXPECT_EQ(load_text(("*" + longest + "*long.kxp").c_str(), 0), "x");
}

// A stored entry larger than the bytes left in its file is a damaged archive: refused, so that no
// block is sized by the claim. One that fits exactly still loads.
TEST(MalformedArchive, StoredEntryLongerThanTheFileIsRefused) {
    GameDir game;
    const struct {
        uint32_t claim;
        bool loads;
    } cases[] = {{10, false}, {4, false}, {0xFFFFFF00u, false}, {3, true}, {2, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.claim);
        Bytes b = numbered_archive({stored("abc")});
        put_le32(b.data() + 16, c.claim);  // the file ends 3 bytes after the entry header
        put_file(game / "short.kxp", b);
        uint32_t size = 0;
        uint8_t* data = resource_load("short.kxp", 1, &size);
        EXPECT_EQ(data != nullptr, c.loads);
        const Bytes abc = {'a', 'b', 'c'};
        if (data) EXPECT_EQ(Bytes(data, data + size), Bytes(abc.begin(), abc.begin() + c.claim));
        std::free(data);
    }
}

}  // namespace
