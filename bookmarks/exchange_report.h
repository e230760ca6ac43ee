#pragma once

#include <string>
#include <vector>

/// What an import or export did, for the message the user sees afterwards: what came
/// across, and what was skipped and why.
struct CExchangeReport {
    unsigned folders = 0;              ///< folders read or written
    unsigned items = 0;                ///< bookmarks read or written
    unsigned skippedNoUrl = 0;         ///< shortcut files or links without a URL
    unsigned skippedBinary = 0;        ///< shortcut files holding binary data
    unsigned skippedHuge = 0;          ///< files too large to be bookmarks
    unsigned refusedScheme = 0;        ///< script and data URLs, which are not imported
    unsigned skippedExisting = 0;      ///< export: a file of that name was there already
    unsigned flattened = 0;            ///< folders nested too deep, their content moved up
    unsigned shortened = 0;            ///< names or notes cut to the longest the tree keeps
    unsigned droppedNul = 0;           ///< NUL bytes left out of a bookmark file
    std::vector<std::string> problems; ///< folders or files that could not be written or read

    void Add(const CExchangeReport& other);
    /// A few lines for a message box; empty when nothing was skipped.
    std::string SkippedText() const;
};
