#pragma once

#include "app/file_mapper.h"

#include <string>
#include <vector>

/// The fast link extractor of the page loaders: one forward pass over a page that yields
/// its title and the absolute URLs of its links, images and frames.
class CHtmlParser {
  public:
    using StringList = std::vector<std::string>;

    virtual ~CHtmlParser() = default;

    /// Reads the file, extracts, releases the file. The lists are appended to; the title is
    /// replaced. False when the file cannot be read or extraction fails (see GetError).
    bool Parse(const std::string& path, const std::string& baseUrl, std::string& title,
               StringList& links, StringList& images, StringList& frames);
    /// The same over a zero-terminated text already in memory.
    bool ParseText(const char* text, const std::string& baseUrl, std::string& title,
                   StringList& links, StringList& images, StringList& frames);

    std::string GetError() const { return error; }
    /// The pages the last parse found announced as the ones to read next: the href of each
    /// `<link>` whose rel names "next" or "prefetch", resolved like the links, in page order.
    const StringList& GetNextPages() const { return nextPages; }

    /// Longest attribute value taken, and longest title kept (longer titles are cut).
    static constexpr size_t kMaxValue = 4095;

  private:
    std::string error;
    StringList nextPages;
    CFileMapper file;
    const char* text = nullptr;
};
