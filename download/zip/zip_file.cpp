/*
 * Parses the tail of a ZIP archive without needing the rest, works out which byte ranges hold the
 * chosen members, and writes a directory for an archive of only those. Feed prepends bytes and
 * parses anew: end record, ZIP64 record if there is one, directory entries, then the checks that
 * give each entry its span. MarkChosen and AddGapMembers set the flags from which NextRange,
 * BuildDirectory and BuildZip derive one layout: the chosen spans back to back in offset order.
 * The flags must therefore not change between those calls.
 */
#include "download/zip/zip_file.h"

#include "platform/base/text.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Signatures as Get32 reads them, lowest byte first, so on disk each begins with the letters PK.
constexpr uint32_t kEndSignature = 0x06054b50;
constexpr uint32_t kCentralSignature = 0x02014b50;
constexpr uint32_t kLocalSignature = 0x04034b50;
constexpr uint32_t kZip64LocatorSignature = 0x07064b50;
constexpr uint32_t kZip64EndSignature = 0x06064b50;
// Sizes of the fixed parts, without the names, extra fields and comments that may follow them.
constexpr size_t kEndSize = 22;
constexpr size_t kCentralSize = 46;
constexpr size_t kLocalSize = 30;
constexpr size_t kZip64LocatorSize = 20;
constexpr size_t kZip64EndSize = 56;
constexpr uint16_t kZip64ExtraTag = 0x0001;
// All ones in a 32-bit or 16-bit field says that the value is held in the ZIP64 data, so neither
// of these can stand for itself.
constexpr uint32_t kMax32 = 0xFFFFFFFF;
constexpr uint16_t kMax16 = 0xFFFF;
constexpr size_t kMaxComment = 0xFFFF;
/// How many places that look like an end record are tried, the last first: a hostile
/// comment could hold thousands, each with a directory to read.
constexpr size_t kMaxEndRecords = 8;
/// A gap between chosen entries this small is always fetched with them.
constexpr uint64_t kSmallGap = 16383;

// Reads the low byte first whatever the host's byte order or the pointer's alignment. The caller
// must have checked that the bytes exist.
uint16_t Get16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

// The casts come before the shifts: a byte of 0x80 or more shifted by 24 as an int would reach the
// sign bit.
uint32_t Get32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

// Put32 and Put64 are built on this order, so 0x04034b50 goes out as 50 4b 03 04.
void Put16(std::vector<uint8_t>& out, uint16_t value) {
    out.push_back(static_cast<uint8_t>(value));
    out.push_back(static_cast<uint8_t>(value >> 8));
}

uint64_t Get64(const uint8_t* p) {
    return uint64_t{Get32(p)} | uint64_t{Get32(p + 4)} << 32;
}

void Put32(std::vector<uint8_t>& out, uint32_t value) {
    Put16(out, static_cast<uint16_t>(value));
    Put16(out, static_cast<uint16_t>(value >> 16));
}

void Put64(std::vector<uint8_t>& out, uint64_t value) {
    Put32(out, static_cast<uint32_t>(value));
    Put32(out, static_cast<uint32_t>(value >> 32));
}

// Overwrites a field in place, for a header that was first copied whole.
void Patch16(uint8_t* p, uint16_t value) {
    p[0] = static_cast<uint8_t>(value);
    p[1] = static_cast<uint8_t>(value >> 8);
}

void Patch32(uint8_t* p, uint32_t value) {
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<uint8_t>(value >> (8 * i));
}

/// The name as a message shows it: a hostile name may be 64 KB long.
std::string Shown(const std::string& name) {
    if (name.size() <= 80)
        return name;
    return name.substr(0, 80) + "...";
}

/// A member name that would leave the folder it is unpacked into: an absolute path, a
/// drive letter, a ".." component or a zero byte.
bool IsUnsafeName(const std::string& name) {
    // An empty name is refused as well, having nothing to unpack to.
    if (name.empty() || name[0] == '/' || name[0] == '\\')
        return true;
    if (name.find('\0') != std::string::npos)
        return true;
    if (name.size() >= 2 && name[1] == ':')
        return true;
    // Compares whole components, split at either kind of slash: "a/../b" is refused, "a..b" is
    // not. For a name ending in a slash the last pass looks at an empty component, which matches
    // nothing.
    size_t start = 0;
    while (start <= name.size()) {
        const size_t end = name.find_first_of("/\\", start);
        const size_t stop = end == std::string::npos ? name.size() : end;
        if (name.compare(start, stop - start, "..") == 0 && stop - start == 2)
            return true;
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return false;
}

const char* kDamagedZip64 = "The archive's ZIP64 end record is damaged";

} // namespace

// Needed before another archive is fed, since Feed adds to the tail it finds.
void CZipFile::Reset() {
    tail.clear();
    entries.clear();
    totalEntries = directorySize = directoryOffset = endRecordsSize = 0;
    bytesWanted = 0;
    complete = false;
    unsupported = false;
    errorText.clear();
}

// Drops the entries, so that after a failed parse no half-read directory can be listed or chosen
// from.
int CZipFile::Fail(int result, std::string text) {
    errorText = std::move(text);
    entries.clear();
    return result;
}

// Gives the same kError as a damaged archive; the flag lets the caller tell one that is merely not
// handled from a broken one.
int CZipFile::Unsupported(std::string text) {
    unsupported = true;
    return Fail(kError, std::move(text) + "; load the whole file instead");
}

// Takes the bytes directly in front of those held, so windows must come from the end backwards
// without gap or overlap. Each position in the tail moves by `size`, which is why everything is
// parsed again instead of continued. A block that would exceed kMaxTail is refused before it is
// added.
int CZipFile::Feed(const void* data, size_t size) {
    if (tail.size() + size > kMaxTail) {
        complete = false;
        return Unsupported("The ZIP header is larger than " + std::to_string(kMaxTail >> 20) +
                           " MB");
    }
    const auto* bytes = static_cast<const uint8_t*>(data);
    tail.insert(tail.begin(), bytes, bytes + size);
    const int result = Parse();
    complete = result == kComplete;
    return result;
}

// Starts from nothing on each call and tries the possible end records in turn. A kIncomplete
// result comes with bytesWanted above 0, which tells the caller how far to extend the tail.
int CZipFile::Parse() {
    entries.clear();
    errorText.clear();
    bytesWanted = 0;
    unsupported = false;
    const std::vector<size_t> ends = FindEndRecords();
    if (ends.empty()) {
        // The end record is at most 22 bytes plus a 64 KB comment from the end.
        if (tail.size() < kEndSize + kMaxComment) {
            bytesWanted = kEndSize + kMaxComment - tail.size();
            return Fail(kIncomplete, "The end of the central directory was not found");
        }
        return Fail(kNotZip, "The end of the central directory was not found");
    }
    // A comment may hold what looks like an end record of its own; the real one is the last
    // whose directory checks out. When none does yet, the last one still waiting for bytes
    // is fetched for, else the last one tells what is wrong.
    size_t waiting = ends.size();
    // Index 0 is the candidate nearest the end, and `waiting` equal to ends.size() means that none
    // is short of bytes. The fields are cleared after each failure so that one candidate's
    // findings do not stick to the next.
    for (size_t i = 0; i < ends.size(); ++i) {
        const int result = ReadEndRecord(ends[i]);
        if (result == kComplete)
            return kComplete;
        if (result == kIncomplete && waiting == ends.size())
            waiting = i;
        bytesWanted = 0;
        unsupported = false;
    }
    // The loop has left the state of the last candidate tried, so the selected one is read again
    // to restore its error text, bytesWanted and unsupported flag.
    return ReadEndRecord(ends[waiting == ends.size() ? 0 : waiting]);
}

// A place counts only if its comment length reaches exactly to the end of the tail: in a tail of
// 100 bytes `last` is 78, so a signature at 70 needs a comment length of 8. The result runs from
// the end backwards, an order Parse relies on.
std::vector<size_t> CZipFile::FindEndRecords() const {
    std::vector<size_t> found;
    if (tail.size() < kEndSize)
        return found;
    const size_t last = tail.size() - kEndSize;
    const size_t first = last > kMaxComment ? last - kMaxComment : 0;
    // Decrementing inside the test lets the body run for `first` itself, even when that is 0,
    // without an unsigned wrap.
    for (size_t at = last + 1; at-- > first;) {
        const uint8_t* p = tail.data() + at;
        if (Get32(p) == kEndSignature && Get16(p + 20) == last - at)
            found.push_back(at);
        if (found.size() == kMaxEndRecords)
            break;
    }
    return found;
}

// Reads one candidate, then the directory in front of it, then checks the members. The directory
// is located by its size counted back from directoryEnd, because its stated offset is a position
// in the whole archive and not in the tail.
int CZipFile::ReadEndRecord(size_t end) {
    const uint8_t* p = tail.data() + end;
    const uint16_t disk = Get16(p + 4);
    const uint16_t directoryDisk = Get16(p + 6);
    const uint16_t onDisk = Get16(p + 8);
    totalEntries = Get16(p + 10);
    directorySize = Get32(p + 12);
    directoryOffset = Get32(p + 16);
    endRecordsSize = kEndSize + Get16(p + 20);
    size_t directoryEnd = end;
    // A ZIP64 locator stands directly in front of the end record. When it is there, the directory
    // ends at the ZIP64 record and no longer at `end`.
    const bool zip64 = end >= kZip64LocatorSize &&
                       Get32(tail.data() + end - kZip64LocatorSize) == kZip64LocatorSignature;
    if (zip64) {
        const int result = ReadZip64EndRecord(end - kZip64LocatorSize, directoryEnd);
        if (result != kComplete)
            return result;
    } else {
        if (disk != 0 || directoryDisk != 0)
            return Unsupported("The archive spans several disks");
        if (onDisk != totalEntries)
            return Fail(kError, "The end record's entry counts disagree");
    }
    // Refused before it is fetched: such a directory, together with its end records and the
    // longest comment, would not fit in kMaxTail.
    if (directorySize > kMaxTail - kEndSize - kMaxComment - kZip64EndSize - kZip64LocatorSize)
        return Unsupported("The central directory is larger than " +
                           std::to_string(kMaxTail >> 20) + " MB");
    // What does not fit in front of directoryEnd is still missing. With 4096 bytes held, the end
    // record at 4074 and a directory of 10000 bytes, 5926 more are wanted, which makes 10022 in
    // all.
    if (directorySize > directoryEnd) {
        bytesWanted = directorySize - directoryEnd;
        return Fail(kIncomplete, "The central directory is not all there yet");
    }
    const int result = ReadDirectory(directoryEnd - directorySize, directoryEnd);
    if (result != kComplete)
        return result;
    return CheckEntries();
}

// Replaces the plain end record's count, size and offset by the 64-bit ones and moves
// `directoryEnd` to the start of the ZIP64 record. The caller has already matched the locator's
// signature.
int CZipFile::ReadZip64EndRecord(size_t locator, size_t& directoryEnd) {
    const uint8_t* l = tail.data() + locator;
    if (Get32(l + 4) != 0 || Get32(l + 16) > 1)
        return Unsupported("The archive spans several disks");
    if (locator < kZip64EndSize) {
        bytesWanted = kZip64EndSize - locator;
        return Fail(kIncomplete, "The ZIP64 end record is not all there yet");
    }
    // The record is the usual one of 56 bytes right before its locator.
    const size_t at = locator - kZip64EndSize;
    const uint8_t* p = tail.data() + at;
    // The record's size field leaves out its first 12 bytes, so a record of 56 bytes states 44.
    if (Get32(p) != kZip64EndSignature || Get64(p + 4) != kZip64EndSize - 12)
        return Fail(kError, kDamagedZip64);
    if (Get32(p + 16) != 0 || Get32(p + 20) != 0)
        return Unsupported("The archive spans several disks");
    totalEntries = Get64(p + 32);
    if (Get64(p + 24) != totalEntries)
        return Fail(kError, "The end record's entry counts disagree");
    directorySize = Get64(p + 40);
    directoryOffset = Get64(p + 48);
    // The two limits come first so that the sum cannot wrap. The locator must point to where the
    // directory ends, as the record follows it directly.
    if (directoryOffset > (uint64_t{1} << 62) || directorySize > (uint64_t{1} << 62) ||
        Get64(l + 8) != directoryOffset + directorySize)
        return Fail(kError, kDamagedZip64);
    // Adds 76 bytes for ArchiveSize, which makes 98 for the end records when the comment is empty.
    endRecordsSize += kZip64EndSize + kZip64LocatorSize;
    directoryEnd = at;
    return kComplete;
}

// Walks the entries from `start` and must land exactly on `end`. Each entry's full size is checked
// before the step, so `at` never passes `end` and `end - at` cannot wrap.
int CZipFile::ReadDirectory(size_t start, size_t end) {
    size_t at = start;
    // The count is only a claim, so the directory's size limits the reservation: 65535 entries
    // stated for 92 bytes reserve room for 2.
    entries.reserve(static_cast<size_t>(std::min<uint64_t>(totalEntries, directorySize / kCentralSize)));
    for (uint64_t i = 0; i < totalEntries; ++i) {
        if (end - at < kCentralSize || Get32(tail.data() + at) != kCentralSignature)
            return Fail(kError, "The central directory holds fewer entries than its end record "
                                "counts");
        const uint8_t* p = tail.data() + at;
        CZipEntry entry;
        // AppendHeader copies the record from this position later, so the tail must stay as it is
        // while the entries are in use.
        entry.headerPos = at;
        entry.nameLength = Get16(p + 28);
        entry.headerSize = kCentralSize + entry.nameLength + Get16(p + 30) + Get16(p + 32);
        if (entry.headerSize > end - at)
            return Fail(kError, "A central directory entry runs past the directory's end");
        const int result = ReadEntry(p, entry);
        if (result != kComplete)
            return result;
        at += entry.headerSize;
        entries.push_back(std::move(entry));
    }
    if (at != end)
        return Fail(kError, "The central directory's size disagrees with its entries");
    return kComplete;
}

// Relies on ReadDirectory having checked that the name, extra field and comment lie inside the
// directory.
int CZipFile::ReadEntry(const uint8_t* p, CZipEntry& entry) {
    entry.flags = Get16(p + 8);
    entry.method = Get16(p + 10);
    entry.time = Get16(p + 12);
    entry.date = Get16(p + 14);
    entry.crc = Get32(p + 16);
    entry.name.assign(reinterpret_cast<const char*>(p + kCentralSize), entry.nameLength);
    uint64_t compressed = Get32(p + 20);
    uint64_t uncompressed = Get32(p + 24);
    uint64_t disk = Get16(p + 34);
    entry.localOffset = Get32(p + 42);
    // Fields too small for their value hold all ones; the ZIP64 extra field holds the
    // values, in this order, for just those fields.
    uint64_t* wide[] = {&uncompressed, &compressed, &entry.localOffset};
    const uint8_t* extra = p + kCentralSize + entry.nameLength;
    const size_t extraLength = Get16(p + 30);
    for (size_t at = 0; at + 4 <= extraLength;) {
        const uint16_t tag = Get16(extra + at);
        const size_t size = Get16(extra + at + 2);
        if (at + 4 + size > extraLength)
            break;
        if (tag == kZip64ExtraTag) {
            size_t used = 0;
            for (uint64_t* field : wide) {
                // A field whose 32-bit value is usable takes no room in the extra data, so `used`
                // moves only for fields that are read. If only the offset is all ones, it is found
                // in the first 8 bytes.
                if (*field != kMax32 || used + 8 > size)
                    continue;
                *field = Get64(extra + at + 4 + used);
                used += 8;
            }
            if (disk == kMax16 && used + 4 <= size)
                disk = Get32(extra + at + 4 + used);
        }
        at += 4 + size;
    }
    // A field still all ones here got no value from the extra data.
    if (compressed == kMax32 || uncompressed == kMax32 || entry.localOffset == kMax32 ||
        disk == kMax16)
        return Fail(kError, "The ZIP64 field of member \"" + Shown(entry.name) + "\" is missing");
    if (disk != 0)
        return Unsupported("The archive spans several disks");
    // The sizes are kept, and later written back, as 32-bit values.
    if (compressed > kMax32 || uncompressed > kMax32)
        return Unsupported("The member \"" + Shown(entry.name) + "\" is larger than 4 GB");
    entry.compressedSize = static_cast<uint32_t>(compressed);
    entry.uncompressedSize = static_cast<uint32_t>(uncompressed);
    return kComplete;
}

// Gives each entry its span, the distance from its local header to the next one. Sorting makes
// neighbours in the list neighbours in the archive, which the gap and range calculations depend
// on.
int CZipFile::CheckEntries() {
    // Members are fetched in the order they lie in the archive, whatever order the
    // directory lists them in.
    std::stable_sort(entries.begin(), entries.end(), [](const CZipEntry& a, const CZipEntry& b) {
        return a.localOffset < b.localOffset;
    });
    for (size_t i = 0; i < entries.size(); ++i) {
        CZipEntry& entry = entries[i];
        if (IsUnsafeName(entry.name))
            return Fail(kError, "The member name \"" + Shown(entry.name) +
                                    "\" leads outside the folder it is unpacked into");
        // The last member reaches to the directory. With members at 0 and 500 and the directory at
        // 1200, the spans are 500 and 700.
        const uint64_t next =
            i + 1 < entries.size() ? entries[i + 1].localOffset : directoryOffset;
        // Two entries of one local header, or a directory inside the members.
        if (next <= entry.localOffset)
            return Fail(kError, "The members of the archive overlap");
        entry.span = next - entry.localOffset;
        // Only a lower bound: the local header may have an extra field and a data descriptor may
        // follow the data, and the directory does not give the length of either. Spans are
        // therefore fetched whole instead of being computed from the compressed size.
        if (entry.span < kLocalSize + entry.nameLength + uint64_t{entry.compressedSize})
            return Fail(kError, "The member \"" + Shown(entry.name) +
                                    "\" overlaps the next one or the central directory");
    }
    return kComplete;
}

// Adds up the parts behind the members: a directory of 92 bytes at 1200 with a plain end record
// and no comment gives 1314. It is 0 until a parse has completed.
uint64_t CZipFile::ArchiveSize() const {
    if (!complete)
        return 0;
    return directoryOffset + directorySize + endRecordsSize;
}

// Member offsets are used as positions in the remote file, so a file that is longer or shorter
// than they imply is refused. A mismatch sets the error text but keeps the parsed entries.
bool CZipFile::CheckSize(uint64_t size) {
    if (complete && ArchiveSize() == size)
        return true;
    errorText = "The central directory does not fit the file's size (" + std::to_string(size) +
                " bytes): it points past the end or data lies in front of the archive";
    return false;
}

// Feeds a saved tail as one block, with the same size limit as a fetched one. Each failure to open
// gives kNoFile, also when the path's last component is a symbolic link.
int CZipFile::LoadFromFile(const std::string& path) {
    Reset();
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        errorText = "File not found";
        return kNoFile;
    }
    struct stat info {};
    int result = kError;
    // Asked of the open descriptor, so the answer is about the very file that is read next.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        errorText = "Unhandled exception";
    } else if (static_cast<uint64_t>(info.st_size) > kMaxTail) {
        errorText = "The ZIP header is larger than " + std::to_string(kMaxTail >> 20) + " MB";
    } else {
        std::vector<uint8_t> bytes(static_cast<size_t>(info.st_size));
        size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t got = ::read(fd, bytes.data() + done, bytes.size() - done);
            if (got <= 0 && errno != EINTR)
                break;
            if (got > 0)
                done += static_cast<size_t>(got);
        }
        if (done == bytes.size())
            result = Feed(bytes.data(), bytes.size());
        else
            errorText = "Unhandled exception";
    }
    ::close(fd);
    return result;
}

// Lists the members in archive order, as CheckEntries left them, which may differ from the
// directory's own order.
void CZipFile::ListMembers(CZipFileInfoArray& members) const {
    members.Clear();
    for (const CZipEntry& entry : entries) {
        CZipFileInfo info;
        info.name = entry.name;
        info.uncompressedSize = entry.uncompressedSize;
        info.compressedSize = entry.compressedSize;
        // With the date in the upper half, later times compare as larger numbers.
        info.dateTime = uint32_t{entry.date} << 16 | entry.time;
        members.Add(std::move(info));
    }
}

// Sets each flag anew, which also clears marks left by AddGapMembers, so that must run after this.
// Names are compared with their case folded: entries that differ only in case are chosen together.
void CZipFile::MarkChosen(const CZipFileInfoArray& members) {
    const std::unordered_set<std::string> chosen = FoldedNames(members.ChosenNames());
    for (CZipEntry& entry : entries)
        entry.chosen = chosen.count(FoldCase(entry.name)) != 0;
}

uint64_t CZipFile::ChosenCompressedTotal() const {
    uint64_t total = 0;
    for (const CZipEntry& entry : entries)
        total += entry.chosen ? entry.compressedSize : 0;
    return total;
}

// The length of the data file before a directory is appended, and the offset at which BuildZip
// writes that directory.
uint64_t CZipFile::ChosenSpanTotal() const {
    uint64_t total = 0;
    for (const CZipEntry& entry : entries)
        total += entry.chosen ? entry.span : 0;
    return total;
}

// Also chooses unchosen members lying between two chosen ones when skipping them would save
// little, so that two ranges become one. Members before the first chosen one or after the last are
// left alone. Returns how many were added.
size_t CZipFile::AddGapMembers() {
    const uint64_t chosenTotal = ChosenCompressedTotal();
    size_t added = 0;
    bool afterChosen = false;
    size_t gapStart = 0;
    uint64_t gap = 0;
    for (size_t i = 0; i < entries.size(); ++i) {
        if (!entries[i].chosen) {
            if (afterChosen)
                gap += entries[i].span;
            continue;
        }
        // The total is the one from before any were added, so additions do not loosen the limit
        // for later gaps. With 1000000 chosen bytes a gap of 200000 gives 20 and is filled, while
        // one of 250000 gives 25 and is not.
        const bool cheap = gap <= kSmallGap || (chosenTotal != 0 && gap * 100 / chosenTotal < 25);
        if (afterChosen && i > gapStart && cheap) {
            for (size_t k = gapStart; k < i; ++k)
                entries[k].chosen = true;
            added += i - gapStart;
        }
        afterChosen = true;
        gapStart = i + 1;
        gap = 0;
    }
    return added;
}

// Maps `position`, the length of the data file, to the place in the archive from which to go on.
// Take spans of 500 at 0, 300 at 500, 700 at 800 and 200 at 1500, with all but the second chosen:
// position 600 lies 100 into the third, so the range starts at 900 and is 600 + 200 = 800 long.
// The outputs are set only with kRangeFound.
int CZipFile::NextRange(uint64_t position, uint64_t& remoteOffset, uint64_t& length) const {
    if (entries.empty())
        return kNoEntries;
    uint64_t total = 0;
    for (size_t i = 0; i < entries.size(); ++i) {
        const CZipEntry& entry = entries[i];
        if (!entry.chosen)
            continue;
        if (position >= total + entry.span) {
            total += entry.span;
            continue;
        }
        const uint64_t into = position - total;
        remoteOffset = entry.localOffset + into;
        length = entry.span - into;
        // A span ends where the next entry begins, so a run of chosen neighbours can be fetched as
        // one range.
        for (size_t k = i + 1; k < entries.size() && entries[k].chosen; ++k)
            length += entries[k].span;
        return kRangeFound;
    }
    return kRangeDone;
}

// Copies an entry's directory record from the tail and adapts it to the new archive, where the
// member begins at `offset`. Extra fields other than ZIP64 and the member's comment are carried
// over.
void CZipFile::AppendHeader(std::vector<uint8_t>& out, const CZipEntry& entry,
                            uint64_t offset) const {
    const uint8_t* p = tail.data() + entry.headerPos;
    // An index and not a pointer, since the inserts below may move the buffer.
    const size_t at = out.size();
    out.insert(out.end(), p, p + kCentralSize + entry.nameLength);
    // The sizes are written as they are; the old ZIP64 field (with the old offset) goes,
    // and a new one holds the offset when it no longer fits.
    Patch32(out.data() + at + 20, entry.compressedSize);
    Patch32(out.data() + at + 24, entry.uncompressedSize);
    Patch16(out.data() + at + 34, 0);
    const uint8_t* extra = p + kCentralSize + entry.nameLength;
    const size_t extraLength = Get16(p + 30);
    size_t kept = 0;
    for (size_t pos = 0; pos + 4 <= extraLength;) {
        const size_t size = Get16(extra + pos + 2);
        if (pos + 4 + size > extraLength)
            break;
        if (Get16(extra + pos) != kZip64ExtraTag) {
            out.insert(out.end(), extra + pos, extra + pos + 4 + size);
            kept += 4 + size;
        }
        pos += 4 + size;
    }
    // An offset of exactly kMax32 needs the ZIP64 field too, because that value is the marker.
    // Version 45 is the lowest that stands for ZIP64 support, and a higher one is kept.
    if (offset >= kMax32) {
        Patch16(out.data() + at + 6, std::max<uint16_t>(Get16(p + 6), 45));
        Put16(out, kZip64ExtraTag);
        Put16(out, 8);
        Put64(out, offset);
        kept += 12;
    }
    Patch32(out.data() + at + 42, static_cast<uint32_t>(std::min<uint64_t>(offset, kMax32)));
    // Set only now, when `kept` counts the fields carried over and the 12 bytes of a new ZIP64
    // field: 4 for tag and length, 8 for the offset.
    Patch16(out.data() + at + 30, static_cast<uint16_t>(kept));
    const size_t comment = Get16(p + 32);
    out.insert(out.end(), extra + extraLength, extra + extraLength + comment);
}

// Gives each chosen member the offset it has in the data file, where the chosen spans follow one
// another from 0: spans of 500 and 700 put the members at 0 and 500 and the directory at 1200.
std::vector<uint8_t> CZipFile::BuildDirectory() const {
    std::vector<uint8_t> out;
    uint64_t offset = 0;
    uint64_t count = 0;
    for (const CZipEntry& entry : entries) {
        if (!entry.chosen)
            continue;
        AppendHeader(out, entry, offset);
        offset += entry.span;
        ++count;
    }
    const uint64_t size = out.size();
    // The ZIP64 record and locator are written only when a value does not fit below its marker;
    // the plain end record then holds all ones in that field.
    if (count >= kMax16 || size >= kMax32 || offset >= kMax32) {
        Put32(out, kZip64EndSignature);
        Put64(out, kZip64EndSize - 12);
        Put16(out, 45);
        Put16(out, 45);
        Put32(out, 0);
        Put32(out, 0);
        Put64(out, count);
        Put64(out, count);
        Put64(out, size);
        Put64(out, offset);
        Put32(out, kZip64LocatorSignature);
        Put32(out, 0);
        // The ZIP64 record starts right behind the directory, which is the relation
        // ReadZip64EndRecord checks.
        Put64(out, offset + size);
        Put32(out, 1);
    }
    Put32(out, kEndSignature);
    Put16(out, 0);
    Put16(out, 0);
    Put16(out, static_cast<uint16_t>(std::min<uint64_t>(count, kMax16)));
    Put16(out, static_cast<uint16_t>(std::min<uint64_t>(count, kMax16)));
    Put32(out, static_cast<uint32_t>(std::min<uint64_t>(size, kMax32)));
    Put32(out, static_cast<uint32_t>(std::min<uint64_t>(offset, kMax32)));
    Put16(out, 0);
    return out;
}

// Turns the data file into an archive by writing the directory behind the chosen spans. Returns 0
// on success, 2 when the file is too short or nothing is chosen, 3 when a member does not start
// where expected, and 4 when a system call fails. The file must be complete and `zip` must have
// the flags it was fetched with.
int BuildZip(const std::string& path, const CZipFile& zip, std::string& error) {
    const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        error = std::strerror(errno);
        return 4;
    }
    struct stat info {};
    const uint64_t data = zip.ChosenSpanTotal();
    int result = 0;
    if (::fstat(fd, &info) != 0) {
        error = std::strerror(errno);
        result = 4;
    } else if (static_cast<uint64_t>(info.st_size) < data || data < kLocalSize) {
        // A longer file is accepted, as it may still have a directory behind its data. The lower
        // limit also catches an empty choice, whose total is 0.
        error = "The data file does not hold every chosen member";
        result = 2;
    }
    // Every chosen span must begin with a local header where the new directory says.
    uint64_t offset = 0;
    for (size_t i = 0; result == 0 && i < zip.EntryCount(); ++i) {
        if (!zip.Entry(i).chosen)
            continue;
        uint8_t signature[4] = {};
        if (::pread(fd, signature, 4, static_cast<off_t>(offset)) != 4 ||
            Get32(signature) != kLocalSignature) {
            error = "The data file does not begin a member where expected";
            result = 3;
        }
        offset += zip.Entry(i).span;
    }
    if (result == 0) {
        // Cutting at the data's end replaces a directory written by an earlier run.
        const std::vector<uint8_t> directory = zip.BuildDirectory();
        // The order matters: cut first, then write, then flush, and a failed step skips the rest.
        // The directory lands at `data`, the offset its end record states, so running this again
        // on a finished file gives the same archive.
        const bool written =
            ::ftruncate(fd, static_cast<off_t>(data)) == 0 &&
            ::pwrite(fd, directory.data(), directory.size(), static_cast<off_t>(data)) ==
                static_cast<ssize_t>(directory.size()) &&
            ::fsync(fd) == 0;
        if (!written) {
            error = std::strerror(errno);
            (void)!::ftruncate(fd, static_cast<off_t>(data)); // no half-written directory
            result = 4;
        }
    }
    ::close(fd);
    return result;
}
