/*
 * Checks the ZIP parser and the builder that turns fetched pieces into a new archive. An archive's
 * tail is fed to the parser until it has the whole directory, then members are chosen and the
 * parser names the byte ranges that hold them. The ranges are joined in one data file, and the
 * builder appends a directory for the chosen members. The order matters: gap members are added
 * after the choice and before the first range is asked for, since both decide what the ranges are.
 * Other tests patch single fields of small archives and expect a refusal with its reason.
 */
#include "tests/download/zip/zip_test_support.h"

#include "download/zip/zip_file.h"

using namespace dm_test;
using namespace zip_test;

namespace {

/// Feeds an archive to the parser as the header goal does: its last `first` bytes, then
/// what the parser says is missing (doubling while that is unknown), up to the whole file.
int FeedTail(CZipFile& zip, const std::string& archive, size_t first = 4096) {
    // Length of the tail the parser already has. Each round feeds only the bytes just before it,
    // so pieces go in from back to front.
    size_t held = 0;
    size_t window = std::min(first, archive.size());
    for (;;) {
        // For 10000 bytes with nothing known beyond "incomplete", the rounds feed 4096 bytes from
        // 5904, 4096 from 1808 and the last 1808 from 0.
        const size_t start = archive.size() - window;
        const int result = zip.Feed(archive.data() + start, window - held);
        held = window;
        // Holding the whole file ends the loop even if the parser still wants more. This is how an
        // empty file or one without an end record comes back instead of looping forever.
        if (result != CZipFile::kIncomplete || held == archive.size())
            return result;
        const size_t wanted = zip.BytesWanted();
        // Capped at the archive's size, since a larger window would make the start above wrap
        // around.
        window = std::min(archive.size(), wanted > 0 ? held + wanted : 2 * held);
    }
}

/// Builds the data file the selected-members goal would fetch, range by range, from the
/// archive's bytes, then its directory; BuildZip's result.
int FetchChosen(const CZipFile& zip, const std::string& archive, const std::string& dat,
                int* ranges = nullptr) {
    std::string data;
    uint64_t offset = 0, length = 0;
    int count = 0;
    // The size of the data so far is the position asked for, so each appended range moves the
    // question on to the next one. The loop stops when all chosen bytes are held or nothing is
    // chosen.
    while (zip.NextRange(data.size(), offset, length) == CZipFile::kRangeFound) {
        data += archive.substr(offset, length);
        ++count;
    }
    if (ranges != nullptr)
        *ranges = count;
    WriteFile(dat, data);
    std::string error;
    // Works on the file in place. Only the code is passed on: 0 is success, 2 a data file that is
    // too short.
    return BuildZip(dat, zip, error);
}

// Marks members through a copy of the list, as a caller outside the parser would. A new choice
// replaces the earlier one rather than adding to it.
void Choose(CZipFile& zip, const std::vector<std::string>& names) {
    CZipFileInfoArray members;
    zip.ListMembers(members);
    members.ChooseNames(names);
    zip.MarkChosen(members);
}

/// An archive whose member says, through its ZIP64 field, that it unpacks to 5 GB.
std::string OverFourGigabytes() {
    // A ZIP64 extra field: id 1, 8 bytes of data, then the 64-bit size with its low half first. 1
    // * 2^32 + 0x40000000 is 5 GB.
    std::string extra;
    Put16(extra, 1);
    Put16(extra, 8);
    Put32(extra, 0x40000000);
    Put32(extra, 1);
    std::string archive = MakeStored({{"big", "data", extra}});
    // Offset 24 of a directory entry is the unpacked size. All ones there send the reader to the
    // ZIP64 field for the real value.
    Patch32(archive, archive.find("PK\x01\x02") + 24, 0xFFFFFFFF);
    return archive;
}

class ZipTools : public DmTest, public testing::WithParamInterface<const char*> {};

} // namespace

// Every tool's archive, fed from its tail, lists its members; a choice with a gap
// (chosen, unchosen, chosen) becomes an archive that unzip and Python accept, whose
// members are those of the original byte for byte.
TEST_P(ZipTools, ChosenMembersWithAGapMakeAValidArchive) {
    const std::string dir = tw::test::MakeTempDir("members");
    WriteMembers(dir);
    const std::string archivePath = dataDir + "/whole.zip";
    const std::string command = ArchiveCommand(GetParam(), dir, archivePath);
    if (command.empty())
        GTEST_SKIP() << GetParam() << " is not installed";
    std::string output;
    ASSERT_EQ(Shell(command, &output), 0) << output;
    const std::string archive = ReadFile(archivePath);

    CZipFile zip;
    ASSERT_EQ(FeedTail(zip, archive), CZipFile::kComplete) << zip.GetErrorText();
    // The parser sees only the tail, so the file's real size is checked as a step of its own once
    // the directory is complete.
    EXPECT_TRUE(zip.CheckSize(archive.size())) << zip.GetErrorText();
    CZipFileInfoArray members;
    zip.ListMembers(members);
    std::vector<std::string> names;
    for (const CZipFileInfo& member : members)
        names.push_back(member.name);
    EXPECT_EQ(names, (std::vector<std::string>{"a.txt", "b.bin", "c.bin", "empty.txt",
                                               "sub/d.txt"}));
    EXPECT_EQ(members[1].uncompressedSize, 30000u);

    // Leaves b.bin out between two chosen members, which is what forces two separate ranges.
    Choose(zip, {"a.txt", "c.bin"});
    EXPECT_EQ(zip.AddGapMembers(), 0u) << "b.bin (30000 bytes) is no small gap";
    const std::string dat = dataDir + "/part.zip";
    int ranges = 0;
    ASSERT_EQ(FetchChosen(zip, archive, dat, &ranges), 0);
    EXPECT_EQ(ranges, 2);
    ASSERT_EQ(Shell("unzip -t '" + dat + "'", &output), 0) << output;
    // testzip reads each member and checks its CRC, None meaning no fault; namelist must hold the
    // two names in archive order and nothing else.
    ASSERT_EQ(Shell("python3 -c \"import zipfile,sys; z=zipfile.ZipFile(sys.argv[1]); "
                    "assert z.testzip() is None; assert z.namelist()==['a.txt','c.bin']\" '" +
                        dat + "'",
                    &output),
              0)
        << output;
    for (const char* name : {"a.txt", "c.bin"}) {
        ASSERT_EQ(Shell("unzip -p '" + dat + "' " + name + " | cmp - '" + dir + "/" + name + "'",
                        &output),
                  0)
            << name << ": " << output;
    }
}

INSTANTIATE_TEST_SUITE_P(Tools, ZipTools, testing::Values("zip", "python", "bsdtar", "7z"));

TEST_F(DmTest, ZipTailGrowsToWhatTheEndRecordSaysIsMissing) {
    // A directory of 300 long names does not fit in the first 4096 bytes.
    std::vector<Member> many;
    // Each directory entry takes 46 bytes plus a name of at least 36, so 300 of them need 24600
    // bytes or more.
    for (int i = 0; i < 300; ++i)
        many.push_back({"folder/member-with-a-long-name-" + std::to_string(i) + ".txt", "x"});
    const std::string archive = MakeStored(many);
    CZipFile zip;
    ASSERT_EQ(zip.Feed(archive.data() + archive.size() - 4096, 4096), CZipFile::kIncomplete);
    const uint64_t wanted = zip.BytesWanted();
    // What is needed is the directory plus the 22-byte end record. 4096 bytes of that are already
    // held, and the rest is exactly what the parser asks for.
    EXPECT_EQ(wanted + 4096, zip.DirectorySize() + 22u);
    // The missing piece ends where the first one began; one further feed must be enough.
    ASSERT_EQ(zip.Feed(archive.data() + archive.size() - 4096 - wanted, wanted),
              CZipFile::kComplete)
        << zip.GetErrorText();
    EXPECT_EQ(zip.EntryCount(), 300u);
    EXPECT_TRUE(zip.CheckSize(archive.size()));
}

TEST_F(DmTest, ZipGapMembersAreAddedWhenTheyCostLittle) {
    struct Case {
        size_t gap;
        size_t chosen;
        size_t added;
    };
    // The gap is weighed against the chosen data around it: 30000 bytes are taken along beside two
    // members of 200000 but not beside two empty ones. An empty gap member costs only its headers
    // and is added even between empty members.
    for (const Case c : {Case{10000, 20000, 1}, Case{100000, 100000, 0},
                         Case{30000, 200000, 1}, Case{30000, 0, 0}, Case{0, 0, 1}}) {
        const std::string archive =
            MakeStored({{"one", std::string(c.chosen, 'a')},
                        {"gap", std::string(c.gap, 'b')},
                        {"two", std::string(c.chosen, 'c')},
                        {"after", "d"}});
        CZipFile zip;
        ASSERT_EQ(zip.Feed(archive.data(), archive.size()), CZipFile::kComplete);
        Choose(zip, {"one", "two"});
        EXPECT_EQ(zip.AddGapMembers(), c.added) << c.gap << " / " << c.chosen;
        EXPECT_EQ(zip.Entry(1).chosen, c.added == 1);
        EXPECT_FALSE(zip.Entry(3).chosen) << "members after the last chosen stay out";
    }
}

TEST_F(DmTest, ZipNextRangeMapsLocalPositionsToRemoteRanges) {
    // Spans: 30 + name + data. Entry 0 spans 100, entry 1 spans 70000, entry 2 spans 50.
    const std::string archive = MakeStored(
        {{"a", std::string(69, 'a')}, {"b", std::string(69969, 'b')}, {"c", std::string(19, 'c')}});
    CZipFile zip;
    ASSERT_EQ(zip.Feed(archive.data(), archive.size()), CZipFile::kComplete);
    // A span is the local header, name and data together: 30 + 1 + 69 = 100 for the first entry,
    // 30 + 1 + 19 = 50 for the last.
    ASSERT_EQ(zip.Entry(0).span, 100u);
    ASSERT_EQ(zip.Entry(2).span, 50u);
    Choose(zip, {"a", "c"});
    ASSERT_EQ(zip.AddGapMembers(), 0u);
    struct Case {
        uint64_t position;
        int result;
        uint64_t offset;
        uint64_t length;
    };
    const uint64_t c = zip.Entry(2).localOffset;
    // Positions count the chosen bytes laid end to end, 150 here. Position 120 is past the 100
    // bytes of "a" and 20 into "c", so the range starts at c + 20 with 30 bytes left. At 150 or
    // beyond nothing is left to fetch.
    for (const Case k : {Case{0, 1, 0, 100}, Case{30, 1, 30, 70}, Case{100, 1, c, 50},
                         Case{120, 1, c + 20, 30}, Case{150, 0, 0, 0}, Case{9999, 0, 0, 0}}) {
        uint64_t offset = 0, length = 0;
        EXPECT_EQ(zip.NextRange(k.position, offset, length), k.result) << k.position;
        if (k.result == 1) {
            EXPECT_EQ(offset, k.offset) << k.position;
            EXPECT_EQ(length, k.length) << k.position;
        }
    }
    // Now "b" is chosen and "c" no longer is. From position 30, the 70 bytes left of "a" run on
    // into the 70000 of "b", and the range ends there.
    Choose(zip, {"a", "b"});
    uint64_t offset = 0, length = 0;
    ASSERT_EQ(zip.NextRange(30, offset, length), 1);
    EXPECT_EQ(length, 70u + 70000u) << "adjacent chosen entries make one range";
}

TEST_F(DmTest, ZipBuildReplacesADirectoryAnEarlierRunWrote) {
    const std::string archive = MakeStored({{"a", "alpha"}, {"b", "beta"}, {"c", "gamma"}});
    CZipFile zip;
    ASSERT_EQ(zip.Feed(archive.data(), archive.size()), CZipFile::kComplete);
    Choose(zip, {"a", "c"});
    const std::string dat = dataDir + "/x.dat";
    ASSERT_EQ(FetchChosen(zip, archive, dat), 0);
    const std::string once = ReadFile(dat);
    std::string error;
    // The file already ends in a directory from the first build. The second must overwrite it, not
    // append another, so the bytes stay the same.
    ASSERT_EQ(BuildZip(dat, zip, error), 0) << error;
    EXPECT_EQ(ReadFile(dat), once);
    // The end record: two entries, the directory right after the second member's data.
    const size_t end = once.size() - 22;
    EXPECT_EQ(once.compare(end, 4, "PK\x05\x06"), 0);
    // Offset 10 holds the total number of entries and offset 16 the start of the directory.
    // Comparing one byte is enough because the values are small: two spans of 36 give 72.
    EXPECT_EQ(static_cast<uint8_t>(once[end + 10]), 2);
    EXPECT_EQ(static_cast<uint8_t>(once[end + 16]), zip.Entry(0).span + zip.Entry(2).span);
    // 20 bytes do not even cover the first member's span of 36.
    WriteFile(dat, once.substr(0, 20));
    EXPECT_EQ(BuildZip(dat, zip, error), 2) << "a data file that misses members is refused";
}

// Hostile and damaged tails: each gives a clear error, never a crash or a member list.
TEST_F(DmTest, ZipHostileTailsAreRefusedWithAReason) {
    const std::vector<Member> three = {{"a.txt", "alpha"}, {"b.txt", "beta"}, {"c.txt", "c"}};
    const std::string good = MakeStored(three);
    const size_t end = EndRecord(good);
    struct Case {
        const char* what;
        std::string archive;
        const char* reason;
    };
    // Changes one field of the good archive, 32 bits if wide, otherwise 16. A nonzero at2 puts the
    // same value in a second 16-bit field, so that both entry counts can be wrong and still agree
    // with each other.
    auto patched = [&](size_t at, uint32_t value, bool wide, size_t at2 = 0) {
        std::string copy = good;
        wide ? Patch32(copy, at, value) : Patch16(copy, at, value);
        if (at2 != 0)
            Patch16(copy, at2, value);
        return copy;
    };
    std::string overlap = good;
    // The last entry is 46 bytes plus a name of 5, ending at the end record; its offset 42 says
    // where the local header lies.
    Patch32(overlap, end - (46 + 5) + 42, 0); // the last entry's local header = the first's
    std::string zip64 = good;
    // A ZIP64 locator is 20 bytes long and stands directly before the end record. This one has its
    // signature but only zeros after it.
    zip64.insert(end, std::string("PK\x06\x07", 4) + std::string(16, '\0'));
    // The good directory is 3 * 51 = 153 bytes. In the end record, offset 4 is the disk number, 8
    // and 10 the two entry counts, 12 the directory's size and 16 its start. The 70000 bytes
    // without a record are more than the longest comment plus the record, so the search has to
    // give up.
    const std::vector<Case> cases = {
        {"directory offset past the file", patched(end + 16, 0x10000000, true), "fit"},
        {"directory size reaching into the members", patched(end + 12, 3 * 51 + 20, true),
         "entries"},
        {"directory size shorter than its entries", patched(end + 12, 51, true), "entries"},
        {"entry counts that disagree", patched(end + 8, 2, false), "counts"},
        {"fewer entries counted than listed", patched(end + 8, 2, false, end + 10), "size"},
        {"more entries counted than listed", patched(end + 8, 4, false, end + 10), "entries"},
        {"a parent-folder name", MakeStored({{"../evil.txt", "x"}}), "outside"},
        {"an inner parent folder", MakeStored({{"ok/../../evil", "x"}}), "outside"},
        {"an absolute name", MakeStored({{"/etc/passwd", "x"}}), "outside"},
        {"a drive letter", MakeStored({{"C:\\evil", "x"}}), "outside"},
        {"overlapping members", overlap, "overlap"},
        {"a ZIP64 locator", zip64, "ZIP64"},
        {"a ZIP64 count without its record", patched(end + 10, 0xFFFF, false), "counts"},
        {"a member over 4 GB", OverFourGigabytes(), "larger than 4 GB"},
        {"a second disk", patched(end + 4, 1, false), "disk"},
        {"no end record", std::string(70000, 'x'), "end of the central directory"},
        {"empty file", std::string(), "end of the central directory"},
    };
    for (const Case& c : cases) {
        CZipFile zip;
        const int result = FeedTail(zip, c.archive);
        // Either stage may refuse: the parser while it is fed, or the check against the real size
        // afterwards.
        const bool refused =
            result != CZipFile::kComplete || !zip.CheckSize(c.archive.size());
        EXPECT_TRUE(refused) << c.what;
        EXPECT_FALSE(zip.GetErrorText().empty()) << c.what;
        EXPECT_NE(zip.GetErrorText().find(c.reason), std::string::npos)
            << c.what << ": " << zip.GetErrorText();
        // A failed parse must leave no entries behind that a caller could choose from.
        if (result != CZipFile::kComplete) {
            EXPECT_EQ(zip.EntryCount(), 0u) << c.what;
        }
    }
}

TEST_F(DmTest, ZipEndRecordInsideACommentIsPassedOver) {
    // The comment starts like an end record and is long enough to be read as one. Its comment
    // length would then be 257 while only 12 bytes follow, so it does not fit the file.
    const std::string comment = std::string("PK\x05\x06", 4) + std::string(30, '\x01');
    const std::string archive = MakeStored({{"a", "alpha"}, {"b", "beta"}}, comment);
    CZipFile zip;
    ASSERT_EQ(FeedTail(zip, archive), CZipFile::kComplete) << zip.GetErrorText();
    EXPECT_EQ(zip.EntryCount(), 2u);
    EXPECT_TRUE(zip.CheckSize(archive.size()));
}

// A comment that ends in an end record of its own: the real record before it, whose
// directory checks out, is the one taken, whatever the false one claims.
TEST_F(DmTest, ZipFalseEndRecordInTheCommentIsPassedOver) {
    const std::string good = MakeStored({{"a.txt", "alpha"}, {"b.txt", "beta"}, {"c", "c"}});
    const size_t end = EndRecord(good);
    // Appends a second end record as the comment of the real one. `field` is the offset to falsify
    // inside the false record; 0 leaves the copy unchanged.
    auto withFalseEnd = [&](size_t field, uint32_t value) {
        std::string archive = good;
        // The real record's comment length becomes 22, which makes the appended bytes a valid
        // comment. The copy is taken from the unpatched archive, so its own comment length is 0
        // and it ends exactly at the end of the file.
        Patch16(archive, end + 20, 22);
        archive += good.substr(end, 22);
        if (field != 0)
            Patch32(archive, archive.size() - 22 + field, value);
        return archive;
    };
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"a copy of the real record", withFalseEnd(0, 0)},
        {"a directory offset past the file", withFalseEnd(16, 0x7FFFFFFF)},
        {"a directory larger than the file", withFalseEnd(12, 0x00100000)},
    };
    for (const auto& [what, archive] : cases) {
        CZipFile zip;
        ASSERT_EQ(FeedTail(zip, archive), CZipFile::kComplete) << what << ": "
                                                               << zip.GetErrorText();
        EXPECT_EQ(zip.EntryCount(), 3u) << what;
        EXPECT_TRUE(zip.CheckSize(archive.size())) << what << ": " << zip.GetErrorText();
    }
}

TEST_F(DmTest, ZipLongNamesAndAnEmptyArchiveParse) {
    // 65535 is the largest length the 16-bit name field can hold. The entry is far larger than the
    // first 4096 bytes, so the tail has to grow to reach it.
    const std::string longName(65535, 'n');
    const std::string archive = MakeStored({{longName, "data"}, {"b", "x"}}, "comment");
    CZipFile zip;
    ASSERT_EQ(FeedTail(zip, archive), CZipFile::kComplete) << zip.GetErrorText();
    EXPECT_EQ(zip.Entry(0).name.size(), 65535u);
    // An archive without members is just an end record. It is valid, but it has no range to give,
    // and the two output values are not read.
    const std::string empty = MakeStored({});
    CZipFile none;
    ASSERT_EQ(FeedTail(none, empty), CZipFile::kComplete);
    EXPECT_EQ(none.EntryCount(), 0u);
    uint64_t offset, length;
    EXPECT_EQ(none.NextRange(0, offset, length), CZipFile::kNoEntries);
}

TEST_F(DmTest, ZipTooLargeADirectoryIsRefusedBeforeItIsFetched) {
    std::string archive = MakeStored({{"a", "x"}});
    // Claims a directory of almost 2 GB. The answer must be an error at once, not "incomplete", or
    // the caller would go on to fetch that much.
    Patch32(archive, EndRecord(archive) + 12, 0x7FFFFFF0);
    CZipFile zip;
    EXPECT_EQ(zip.Feed(archive.data(), archive.size()), CZipFile::kError);
    EXPECT_NE(zip.GetErrorText().find("larger than"), std::string::npos) << zip.GetErrorText();
}

TEST_F(DmTest, ZipMembersAreTakenInTheOrderTheyLieInTheArchive) {
    std::string archive = MakeStored({{"a", "alpha"}, {"b", "beta"}});
    // With names of one letter each directory entry takes 47 bytes. The two are swapped while the
    // members' data stays where it is, so directory order and archive order differ.
    const size_t directory = EndRecord(archive) - 2 * 47;
    const std::string first = archive.substr(directory, 47);
    archive.replace(directory, 47, archive.substr(directory + 47, 47));
    archive.replace(directory + 47, 47, first);
    CZipFile zip;
    ASSERT_EQ(FeedTail(zip, archive), CZipFile::kComplete) << zip.GetErrorText();
    // Entries are sorted by where their data lies, not by the directory, so "a" comes first again
    // and its span of 30 + 1 + 5 ends where "b" begins.
    EXPECT_EQ(zip.Entry(0).name, "a");
    EXPECT_EQ(zip.Entry(0).span, 36u);
    Choose(zip, {"b"});
    const std::string dat = dataDir + "/b.zip";
    ASSERT_EQ(FetchChosen(zip, archive, dat), 0);
    std::string output;
    EXPECT_EQ(Shell("unzip -Z1 '" + dat + "'", &output), 0) << output;
    EXPECT_EQ(output, "b\n");
}

// More than 65535 members: the ZIP64 end record gives the count; a choice of a few becomes
// an ordinary archive, a choice of all gets ZIP64 records of its own.
TEST_F(DmTest, ZipManyMembersGoThroughZip64EndRecords) {
    const std::string path = dataDir + "/many.zip";
    std::string output;
    // 65600 is past the 65535 that the end record's 16-bit count can express. Names and contents
    // carry the index, so a member mapped to the wrong data would show.
    ASSERT_EQ(Shell("python3 -c \"import zipfile,sys\n"
                    "with zipfile.ZipFile(sys.argv[1], 'w') as z:\n"
                    "    for i in range(65600): z.writestr('m/%05d.txt' % i, b'member %d' % i)\" '" +
                        path + "'",
                    &output),
              0)
        << output;
    const std::string archive = ReadFile(path);
    CZipFile zip;
    ASSERT_EQ(FeedTail(zip, archive), CZipFile::kComplete) << zip.GetErrorText();
    EXPECT_TRUE(zip.CheckSize(archive.size())) << zip.GetErrorText();
    ASSERT_EQ(zip.EntryCount(), 65600u);
    // One member near the start and the very last one, so an index cut to 16 bits would be
    // noticed.
    Choose(zip, {"m/00007.txt", "m/65599.txt"});
    const std::string two = dataDir + "/two.zip";
    ASSERT_EQ(FetchChosen(zip, archive, two), 0);
    ASSERT_EQ(Shell("unzip -t '" + two + "'", &output), 0) << output;
    ASSERT_EQ(Shell("unzip -p '" + two + "' m/65599.txt", &output), 0);
    EXPECT_EQ(output, "member 65599");
    EXPECT_EQ(ReadFile(two).find("PK\x06\x06"), std::string::npos) << "no ZIP64 record needed";

    // Marked directly by index. With everything chosen, the members lie side by side and the new
    // archive again needs a count above 65535.
    for (size_t i = 0; i < zip.EntryCount(); ++i)
        zip.SetChosen(i, true);
    const std::string all = dataDir + "/all.zip";
    ASSERT_EQ(FetchChosen(zip, archive, all), 0);
    ASSERT_EQ(Shell("python3 -c \"import zipfile,sys; z=zipfile.ZipFile(sys.argv[1]); "
                    "print(len(z.namelist()), z.read('m/65599.txt').decode())\" '" + all + "'",
                    &output),
              0)
        << output;
    // Python finds the full count only through the new ZIP64 records, and reading the last member
    // shows that its offset is right as well.
    EXPECT_EQ(output, "65600 member 65599\n");
    ASSERT_EQ(Shell("unzip -tq '" + all + "'", &output), 0) << output;
}
