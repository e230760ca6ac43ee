#pragma once

#include "app/file_mapper.h"
#include "prefetch/html/html_tag.h"
#include "prefetch/html/parser.h"

#include <string>

/// Reads a page one tag at a time, with the tag's attributes and the text that follows it.
class CHtmlTagParser {
  public:
    CHtmlTagParser() = default;
    virtual ~CHtmlTagParser() = default;
    CHtmlTagParser(const CHtmlTagParser&) = delete;
    CHtmlTagParser& operator=(const CHtmlTagParser&) = delete;

    /// Reads the whole file and starts at its beginning; false with the reader's error text.
    bool Open(const std::string& path);
    /// Starts over a copy of a text already in memory.
    void OpenText(std::string text);

    /// The next tag, or nullptr at the end of the text. The tag stays valid until the next
    /// call.
    const CHtmlTag* NextTag();

    std::string GetError() const { return error; }

  private:
    enum class TagResult { Done, End, NotATag };

    TagResult ReadTag();
    TagResult ReadAttributes();
    TagResult ReadValue(const std::string& name);
    TagResult FinishTag();
    void Start(const char* text);

    CFileMapper file;
    std::string ownText;
    CHtmlTag tag;
    CParser parser;
    std::string error;
    bool beforeFirstTag = true;
    bool ended = true;
};
