/*
 * Exercises the registry wrapper from both sides: what CLibRegistry writes is examined as stored
 * bytes, and bytes put in place with the plain registry calls are read through the wrapper. The
 * fixture opens one test key before each test, and its raw helpers open the same key a second time
 * to get round the wrapper's conversions. A failed read of a single value returns false, leaves
 * the output unchanged and keeps an error code, whereas a failed ReadList empties its output.
 * ReadAllValues puts a copy of the values in between, which answers the reads until the wrapper
 * itself writes.
 */
#include "app/lib_registry.h"

#include "platform/base/clock.h"
#include "platform/base/error.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr const char* kKey = "Software\\Halvane\\Tarnwick\\3.0\\Test";

class LibRegistryTest : public testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(reg.Open(platform::HKEY_CURRENT_USER, kKey, true, false)); }

    // RegCreateKey also opens a key that is already there, so this reaches the key reg has open.
    // The caller owns the handle and has to close it.
    platform::HKEY Raw() {
        platform::HKEY key = 0;
        EXPECT_EQ(platform::RegCreateKey(platform::HKEY_CURRENT_USER, kKey, &key), 0u);
        return key;
    }
    // Stores exactly the bytes given and adds no terminating zero, so the test decides whether a
    // text ends in one.
    void SetRaw(const std::string& name, platform::DWORD type, const std::string& bytes) {
        platform::HKEY key = Raw();
        platform::RegSetValue(key, name, type, bytes.data(),
                              static_cast<platform::DWORD>(bytes.size()));
        platform::RegCloseKey(key);
    }
    // The value's type is read but dropped, which makes this usable for values of different types.
    std::string RawBytes(const std::string& name) {
        platform::HKEY key = Raw();
        std::vector<uint8_t> data;
        platform::DWORD type = 0;
        lib_registry::QueryValue(key, name, 4096, type, data);
        platform::RegCloseKey(key);
        return std::string(data.begin(), data.end());
    }

    CLibRegistry reg;
};

TEST_F(LibRegistryTest, FlagIsWrittenAsYesOrNoWithoutZeroAndReadIgnoringCase) {
    ASSERT_TRUE(reg.WriteFlag("on", true));
    ASSERT_TRUE(reg.WriteFlag("off", false));
    // Stored without a terminating zero: the three letters fill a three-byte buffer.
    platform::HKEY key = Raw();
    char buffer[3] = {};
    platform::DWORD size = sizeof(buffer);
    // With a stored zero the value would need four bytes and this call would fail for want of
    // room.
    EXPECT_EQ(platform::RegQueryValue(key, "on", nullptr, buffer, &size), 0u);
    EXPECT_EQ(std::string(buffer, size), "yes");
    platform::RegCloseKey(key);
    EXPECT_EQ(RawBytes("off").substr(0, 2), "no");

    // These texts all read successfully, and those other than "yes" mean off instead of an error.
    // "yes " with a blank is off as well, so the text is not trimmed before the comparison.
    struct Case {
        const char* stored;
        bool on;
    } cases[] = {{"yes", true}, {"Yes", true},   {"YES", true}, {"no", false},
                 {"1", false},  {"true", false}, {"", false},   {"yes ", false}};
    for (const auto& c : cases) {
        SetRaw("flag", platform::REG_SZ, c.stored);
        // Starts as the opposite of what is expected, so a read that left it alone would show.
        bool on = !c.on;
        EXPECT_TRUE(reg.ReadFlag("flag", on)) << c.stored;
        EXPECT_EQ(on, c.on) << c.stored;
    }
}

TEST_F(LibRegistryTest, TextReadsBackWholeUnlessTheCallerBoundsIt) {
    // The bound lies between 259 and 260 characters and leaves room for a terminating zero whether
    // or not one is stored: 259 letters fit both ways, while 260 letters fail even without a zero.
    struct Case {
        size_t length;
        bool withZero;
        bool fitsBound;
    } cases[] = {{259, false, true},  {259, true, true},   {260, false, false},
                 {260, true, false},  {1023, false, false}, {1024, false, false},
                 {5000, true, false}};
    for (const auto& c : cases) {
        std::string stored(c.length, 'a');
        if (c.withZero)
            stored.push_back('\0');
        SetRaw("text", platform::REG_SZ, stored);
        std::string text = "unchanged";
        ASSERT_TRUE(reg.ReadText("text", text)) << c.length;
        EXPECT_EQ(text, std::string(c.length, 'a'));
        // The unbounded read has filled text, so it is set again for the check that a refused read
        // leaves it alone.
        text = "unchanged";
        EXPECT_EQ(reg.ReadText("text", text, lib_registry::kTextBufferSize), c.fitsBound)
            << c.length;
        if (!c.fitsBound) {
            EXPECT_EQ(text, "unchanged");
            EXPECT_EQ(reg.GetErrorCode(), platform::ERROR_MORE_DATA);
            EXPECT_FALSE(reg.GetErrorText().empty());
        }
    }
}

TEST_F(LibRegistryTest, ListEntriesOfAnyLengthReadBack) {
    // Two entries are longer than the 259 characters a bounded read takes, so the list's entries
    // must be read without that bound.
    const std::vector<std::string> list = {std::string(300, 'u'), "short", std::string(2000, 'v')};
    ASSERT_TRUE(reg.WriteList("urls", list));
    std::vector<std::string> read;
    ASSERT_TRUE(reg.ReadList("urls", read));
    EXPECT_EQ(read, list);
}

TEST_F(LibRegistryTest, ValuesOfWrongTypeOrSizeLeaveTheOutputUnchanged) {
    SetRaw("text", platform::REG_SZ, "yes");
    // A number needs the right type and the right size: this value has neither, and "long" has the
    // type but eight bytes in place of four.
    SetRaw("short", platform::REG_BINARY, std::string("\1\2", 2));
    SetRaw("long", platform::REG_DWORD, std::string(8, '\1'));
    // The one good number, 7 with its low byte first. The length is passed because the text would
    // otherwise end at the first zero.
    SetRaw("dword", platform::REG_DWORD, std::string("\7\0\0\0", 4));

    int32_t number = 42;
    EXPECT_FALSE(reg.ReadNumber("text", number));
    EXPECT_FALSE(reg.ReadNumber("short", number));
    EXPECT_FALSE(reg.ReadNumber("long", number));
    EXPECT_FALSE(reg.ReadNumber("missing", number));
    // Checked straight after the missing value, since the next call may set another code.
    EXPECT_EQ(reg.GetErrorCode(), platform::ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(number, 42);

    bool flag = true;
    EXPECT_FALSE(reg.ReadFlag("dword", flag));
    EXPECT_TRUE(flag);
    std::string text = "keep";
    EXPECT_FALSE(reg.ReadText("short", text));
    EXPECT_EQ(text, "keep");

    uint8_t record[4] = {9, 9, 9, 9};
    // Two stored bytes do not fill a record of four, and no part of them is copied: the first byte
    // keeps its 9.
    EXPECT_FALSE(reg.ReadRaw("short", record, sizeof(record)));
    EXPECT_EQ(record[0], 9);
    EXPECT_TRUE(reg.ReadNumber("dword", number));
    EXPECT_EQ(number, 7);
}

TEST_F(LibRegistryTest, NumbersRealsAndRawBytesRoundTrip) {
    ASSERT_TRUE(reg.WriteNumber("negative", int32_t{-5}));
    ASSERT_TRUE(reg.WriteReal("real", 12.5));
    std::vector<uint8_t> bytes = {0, 1, 2, 255};
    ASSERT_TRUE(reg.WriteRaw("raw", bytes));

    int32_t number = 0;
    double real = 0;
    std::vector<uint8_t> read;
    uint8_t record[4] = {};
    ASSERT_TRUE(reg.ReadNumber("negative", number));
    ASSERT_TRUE(reg.ReadReal("real", real));
    ASSERT_TRUE(reg.ReadRaw("raw", read));
    ASSERT_TRUE(reg.ReadRaw("raw", record, sizeof(record)));
    EXPECT_EQ(number, -5);
    std::string realText;
    ASSERT_TRUE(reg.ReadText("real", realText));
    // A real is kept as text with six decimals, so finer digits would be lost; 12.5 needs one and
    // comes back exactly.
    EXPECT_EQ(realText, "12.500000");
    EXPECT_DOUBLE_EQ(real, 12.5);
    EXPECT_EQ(read, bytes);
    EXPECT_EQ(record[3], 255);
}

TEST_F(LibRegistryTest, TimeRoundTripsThroughLocalTimeText) {
    for (std::time_t time : {std::time_t{0}, std::time_t{946684800}, std::time_t{1751371199},
                             std::time_t{2147483647}}) {
        ASSERT_TRUE(reg.WriteTime("time", time));
        // 1 is none of the times tried, so an output left alone cannot pass for a good read.
        std::time_t read = 1;
        ASSERT_TRUE(reg.ReadTime("time", read)) << RawBytes("time");
        EXPECT_EQ(read, time) << RawBytes("time");
    }
    std::string text;
    ASSERT_TRUE(lib_registry::EncodeTime(946684800, text));
    // Ten characters of date, a blank and eight of time: the fields are padded with zeros to a
    // fixed width.
    EXPECT_EQ(text.size(), 19u); // "%m/%d/%Y %H:%M:%S"
}

TEST_F(LibRegistryTest, EmptyTimeTextIsNowAndMalformedTextFails) {
    platform::ScopedManualClock clock(1000, 1234567890);
    SetRaw("time", platform::REG_SZ, "");
    std::time_t time = 0;
    ASSERT_TRUE(reg.ReadTime("time", time));
    EXPECT_EQ(time, 1234567890);

    // In order: no date at all, a date without a time, month 13, day 32, hour 24, a year of two
    // digits, and a year too large for 32 bits.
    for (const char* bad : {"garbage", "12/31/1999", "13/01/2000 00:00:00", "01/32/2000 00:00:00",
                            "01/01/2000 24:00:00", "01/01/99 10:00:00", "1/1/99999999999 1:1:1"}) {
        std::time_t kept = 77;
        EXPECT_NE(lib_registry::DecodeTime(bad, kept), 0u) << bad;
        EXPECT_EQ(kept, 77) << bad;
    }
    std::time_t parsed = 0;
    // Reading is laxer than writing: fields of one digit and blanks as padding are accepted as
    // long as the values are in range.
    EXPECT_EQ(lib_registry::DecodeTime(" 1/ 2/2000  3:4:5", parsed), 0u);
}

TEST_F(LibRegistryTest, ListIsKeptAsCountAndNumberedEntries) {
    ASSERT_TRUE(reg.WriteList("List", {"a", "b", "c"}));
    // The shorter list has to remove the entries of the longer one, or "00000001" and "00000002"
    // would still be among the names below.
    ASSERT_TRUE(reg.WriteList("List", {"x"}));
    std::vector<std::string> list = {"old"};
    ASSERT_TRUE(reg.ReadList("List", list));
    EXPECT_EQ(list, std::vector<std::string>{"x"});

    CLibRegistry sub;
    ASSERT_TRUE(sub.Open(platform::HKEY_CURRENT_USER, std::string(kKey) + "\\List", false, true));
    std::vector<std::string> names;
    ASSERT_TRUE(sub.EnumValues(names));
    EXPECT_EQ(names, (std::vector<std::string>{"00000000", "count"}));
}

TEST_F(LibRegistryTest, BrokenListsFailAndComeBackEmpty) {
    // Writes count and entries separately, so that they can disagree, which WriteList would not
    // allow. ASSERT_TRUE leaves the lambda alone: after a failed open the test is marked as failed
    // but its body runs on.
    auto write = [this](const char* key, platform::DWORD count, int entries) {
        CLibRegistry sub;
        ASSERT_TRUE(
            sub.Open(platform::HKEY_CURRENT_USER, std::string(kKey) + "\\" + key, true, false));
        sub.WriteNumber("count", count);
        for (int i = 0; i < entries; ++i)
            sub.WriteText(lib_registry::ListEntryName(i), "e");
    };
    // As a signed number this count is -1. "Short" promises three entries and has two, and "Huge"
    // promises 2147483647 and has one, so the count cannot be used unchecked to reserve memory or
    // to run a loop.
    write("Negative", 0xFFFFFFFF, 1);
    write("Short", 3, 2);
    write("Huge", 0x7FFFFFFF, 1);
    CLibRegistry noCount;
    ASSERT_TRUE(noCount.Open(platform::HKEY_CURRENT_USER, std::string(kKey) + "\\NoCount", true,
                             false));
    ASSERT_TRUE(reg.WriteList("Good", {"a", "b"}));
    ASSERT_TRUE(reg.WriteList("Empty", {}));
    // Read key by key, and from the values of every list read with the record at once.
    for (bool withRecord : {false, true}) {
        ASSERT_TRUE(reg.Open(platform::HKEY_CURRENT_USER, kKey, false, true));
        if (withRecord)
            ASSERT_TRUE(reg.ReadAllValues(true));
        for (const char* key : {"Negative", "Short", "Huge", "NoCount", "Missing"}) {
            std::vector<std::string> list = {"old"};
            EXPECT_FALSE(reg.ReadList(key, list)) << key << withRecord;
            EXPECT_TRUE(list.empty()) << key << withRecord;
        }
        std::vector<std::string> list;
        EXPECT_FALSE(reg.ReadList("missing", list));
        EXPECT_EQ(reg.GetErrorCode(), platform::ERROR_FILE_NOT_FOUND) << withRecord;
        EXPECT_TRUE(reg.ReadList("GOOD", list)) << withRecord;
        EXPECT_EQ(list, (std::vector<std::string>{"a", "b"})) << withRecord;
        // A list with no entries is a success. Broken lists come back empty too, so the return
        // value is what tells them apart.
        EXPECT_TRUE(reg.ReadList("Empty", list)) << withRecord;
        EXPECT_TRUE(list.empty()) << withRecord;
    }
}

TEST_F(LibRegistryTest, OpenWithoutCreateFailsWithNotFoundAndKeysCanBeDeleted) {
    CLibRegistry other;
    EXPECT_FALSE(other.OpenRead(platform::HKEY_CURRENT_USER, "Software\\Nowhere"));
    EXPECT_EQ(other.GetErrorCode(), platform::ERROR_FILE_NOT_FOUND);
    EXPECT_FALSE(other.GetErrorText().empty());
    // The failed open left this object without a key, so there is nothing to write to.
    EXPECT_FALSE(other.WriteText("x", "y"));

    ASSERT_TRUE(reg.WriteList("Sub", {"a"}));
    EXPECT_TRUE(reg.SubKeyExists("Sub"));
    // This key still has the test key below it, and DeleteKey refuses a key with subkeys;
    // DeleteKeyTree takes the whole branch.
    EXPECT_FALSE(reg.DeleteKey(platform::HKEY_CURRENT_USER, "Software\\Halvane"));
    EXPECT_TRUE(reg.DeleteKeyTree(platform::HKEY_CURRENT_USER, std::string(kKey) + "\\Sub"));
    EXPECT_FALSE(reg.SubKeyExists("Sub"));
    EXPECT_EQ(reg.GetErrorCode(), platform::ERROR_FILE_NOT_FOUND);
}

} // namespace

TEST_F(LibRegistryTest, AllValuesReadAtOnceServeTheReadsUntilAWrite) {
    ASSERT_TRUE(reg.WriteText("Name", std::string(3000, 'n')));
    ASSERT_TRUE(reg.WriteNumber("Count", 7u));
    ASSERT_TRUE(reg.ReadAllValues());
    // Another handle changes a value: the copy still answers, as one consistent read.
    CLibRegistry other;
    ASSERT_TRUE(other.Open(platform::HKEY_CURRENT_USER, reg.GetPath(), false, false));
    ASSERT_TRUE(other.WriteNumber("Count", 8u));
    uint32_t count = 0;
    std::string name;
    // The copy finds names without regard to case, as the lists do above.
    EXPECT_TRUE(reg.ReadNumber("COUNT", count));
    EXPECT_EQ(count, 7u);
    EXPECT_TRUE(reg.ReadText("name", name));
    EXPECT_EQ(name.size(), 3000u);
    // The bound holds for copied values too: 3000 letters are refused although the copy has them
    // whole.
    EXPECT_FALSE(reg.ReadText("name", name, lib_registry::kTextBufferSize));
    EXPECT_FALSE(reg.ReadNumber("Missing", count));
    EXPECT_EQ(reg.GetErrorCode(), platform::ERROR_FILE_NOT_FOUND);
    // A write of its own ends the copy.
    ASSERT_TRUE(reg.WriteText("Other", "x"));
    // The 8 written through the other handle appears now, because the read goes to the registry
    // again.
    EXPECT_TRUE(reg.ReadNumber("Count", count));
    EXPECT_EQ(count, 8u);
}
