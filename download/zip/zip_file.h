#pragma once

#include "download/zip/zip_file_info.h"

#include <cstdint>
#include <string>
#include <vector>

/// One entry of an archive's central directory, as read from the tail.
struct CZipEntry {
    size_t headerPos = 0;  ///< where the central header starts in the tail buffer
    size_t headerSize = 0; ///< 46 + name, extra field and comment lengths
    uint16_t flags = 0;
    uint16_t method = 0;
    uint16_t time = 0;
    uint16_t date = 0;
    uint16_t nameLength = 0;
    uint32_t crc = 0;
    uint32_t compressedSize = 0;
    uint32_t uncompressedSize = 0;
    uint64_t localOffset = 0;
    uint64_t span = 0; ///< bytes of the archive from the local header to the next entry
    std::string name;
    bool chosen = false;
};

/// The parser of a ZIP archive's tail: the end record and the central directory, read from
/// the last bytes of the archive (fed from the end towards the start). It knows each
/// member's place in the archive, which members are chosen, and which remote ranges still
/// have to be fetched; it builds the directory of an archive that holds just the chosen
/// members.
class CZipFile {
  public:
    enum Result : int { kComplete = 0, kIncomplete = 1, kNotZip = 2, kError = 3, kNoFile = 4 };
    enum RangeResult : int { kRangeDone = 0, kRangeFound = 1, kNoEntries = 3 };

    /// The largest tail the parser holds: a directory larger than this is refused rather
    /// than fetched.
    static constexpr size_t kMaxTail = 32u * 1024 * 1024;

    void Reset();
    /// Puts the bytes in front of the tail (they are the part of the archive just before
    /// it) and parses the whole tail.
    int Feed(const void* data, size_t size);
    /// Parses a stored tail file; kNoFile with "File not found" when it cannot be opened.
    int LoadFromFile(const std::string& path);

    bool IsComplete() const { return complete; }
    const std::string& GetErrorText() const { return errorText; }
    /// After kIncomplete: how many more bytes in front of the tail the parse needs at
    /// least (0 when that is not known yet).
    uint64_t BytesWanted() const { return bytesWanted; }
    /// The archive's size as its end record tells it (directory offset and size, end
    /// record and comment); 0 before a complete parse.
    uint64_t ArchiveSize() const;
    /// Whether the end record fits an archive of `size` bytes: the directory must end where
    /// the end record begins and nothing may lie in front of the archive; false with the
    /// reason kept.
    bool CheckSize(uint64_t size);
    uint64_t DirectoryOffset() const { return directoryOffset; }
    uint64_t DirectorySize() const { return directorySize; }
    /// True after a failure that no later attempt can mend: the archive is of a kind that
    /// partial download does not handle (a member larger than 4 GB, several disks).
    bool IsUnsupported() const { return unsupported; }
    const std::vector<uint8_t>& Tail() const { return tail; }

    size_t EntryCount() const { return entries.size(); }
    const CZipEntry& Entry(size_t index) const { return entries[index]; }
    void SetChosen(size_t index, bool chosen) { entries[index].chosen = chosen; }

    /// One member per entry, in the order the members lie in the archive, none chosen.
    void ListMembers(CZipFileInfoArray& members) const;
    /// An entry is chosen when the list holds a chosen member of the same name (compared
    /// without regard to case).
    void MarkChosen(const CZipFileInfoArray& members);
    /// Chooses the unchosen entries between two chosen ones when fetching them costs little
    /// (at most 16383 bytes, or under a quarter of the chosen compressed total), so that
    /// two ranges become one; the number of entries added.
    size_t AddGapMembers();
    uint64_t ChosenCompressedTotal() const;
    /// The sum of the chosen entries' spans: the length of the fetched data.
    uint64_t ChosenSpanTotal() const;
    /// Maps a position in the local data (the chosen entries' spans one after another) to
    /// the remote range still to fetch: the rest of the entry holding the position and the
    /// chosen entries that follow it directly.
    int NextRange(uint64_t position, uint64_t& remoteOffset, uint64_t& length) const;
    /// The central directory and end record of an archive holding the chosen entries one
    /// after another from byte 0.
    std::vector<uint8_t> BuildDirectory() const;

  private:
    int Parse();
    int Fail(int result, std::string text);
    int Unsupported(std::string text);
    /// Every place that may hold the end record, the last first: a signature whose comment
    /// reaches exactly to the end of the file.
    std::vector<size_t> FindEndRecords() const;
    int ReadEndRecord(size_t position);
    int ReadZip64EndRecord(size_t locator, size_t& directoryEnd);
    int ReadDirectory(size_t start, size_t end);
    int ReadEntry(const uint8_t* p, CZipEntry& entry);
    int CheckEntries();
    void AppendHeader(std::vector<uint8_t>& out, const CZipEntry& entry, uint64_t offset) const;

    std::vector<uint8_t> tail;
    std::vector<CZipEntry> entries;
    uint64_t totalEntries = 0;
    uint64_t directorySize = 0;
    uint64_t directoryOffset = 0;
    /// The bytes from the directory's end to the archive's end: end record and comment,
    /// and the ZIP64 end record and locator when there are any.
    uint64_t endRecordsSize = 0;
    uint64_t bytesWanted = 0;
    bool complete = false;
    bool unsupported = false;
    std::string errorText;
};

/// Appends the directory of the chosen entries to the data file that holds their spans one
/// after another, so that it becomes a valid archive. An earlier directory at the end of the
/// file is replaced. 0 on success, 2 when the file does not hold every chosen span, 3 when a
/// span does not begin with a local header, 4 on a file error (with `error` set).
int BuildZip(const std::string& path, const CZipFile& zip, std::string& error);
