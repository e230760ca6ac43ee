/*
 * Sums up what exchanges did and words it for the user. Add merges another report into this one,
 * so that several exchanges can share one message; SkippedText then lists the non-zero skip
 * counters followed by the problems. The totals of folders and items are not part of that text.
 */
#include "bookmarks/exchange_report.h"

namespace {

// A count of 3 gives a line such as "3 skipped: no URL in them"; zero adds nothing, which keeps
// SkippedText empty when there is nothing to tell.
void Part(std::string& out, unsigned count, const char* what) {
    if (count != 0)
        out += std::to_string(count) + " " + what + "\n";
}

} // namespace

void CExchangeReport::Add(const CExchangeReport& other) {
    folders += other.folders;
    items += other.items;
    skippedNoUrl += other.skippedNoUrl;
    skippedBinary += other.skippedBinary;
    skippedHuge += other.skippedHuge;
    refusedScheme += other.refusedScheme;
    skippedExisting += other.skippedExisting;
    flattened += other.flattened;
    shortened += other.shortened;
    droppedNul += other.droppedNul;
    problems.insert(problems.end(), other.problems.begin(), other.problems.end());
}

std::string CExchangeReport::SkippedText() const {
    std::string out;
    Part(out, skippedNoUrl, "skipped: no URL in them");
    Part(out, skippedBinary, "skipped: binary files, not shortcuts");
    Part(out, skippedHuge, "skipped: files too large for a shortcut");
    Part(out, refusedScheme, "skipped: script or data addresses (javascript:, data:)");
    Part(out, skippedExisting, "not written: a shortcut of that name was there already");
    Part(out, flattened, "folders nested too deep: their bookmarks were put one level up");
    Part(out, shortened, "names or notes too long: shortened");
    Part(out, droppedNul, "NUL bytes in the file: left out, the rest was read");
    for (const std::string& problem : problems)
        out += problem + "\n";
    return out;
}
