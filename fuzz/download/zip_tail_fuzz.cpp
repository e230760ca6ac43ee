// The tail of a remote ZIP archive: end record, central directory and whatever lies in
// front of them, fed in two pieces as the header goal does; a complete parse is then used
// the way the selected-members goal uses it.
#include "download/zip/zip_file.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CZipFile zip;
    const size_t cut = size > 4096 ? size - 4096 : 0;
    int result = zip.Feed(data + cut, size - cut);
    if (result == CZipFile::kIncomplete && cut > 0)
        result = zip.Feed(data, cut);
    if (result < CZipFile::kComplete || result > CZipFile::kError)
        std::abort();
    if (result != CZipFile::kComplete) {
        if (zip.EntryCount() != 0 || zip.GetErrorText().empty())
            std::abort();
        return 0;
    }
    zip.CheckSize(size);
    CZipFileInfoArray members;
    zip.ListMembers(members);
    for (size_t i = 0; i < members.size(); i += 2)
        members[i].Chosen = true;
    zip.MarkChosen(members);
    zip.AddGapMembers();
    // The ranges cover the chosen spans once, each inside the archive's members.
    const uint64_t total = zip.ChosenSpanTotal();
    uint64_t position = 0, offset = 0, length = 0;
    while (zip.NextRange(position, offset, length) == CZipFile::kRangeFound) {
        if (length == 0 || offset + length > zip.DirectoryOffset() || position + length > total)
            std::abort();
        position += length;
    }
    if (position != total)
        std::abort();
    if (zip.BuildDirectory().size() < 22)
        std::abort();
    return 0;
}
