#pragma once

#include <cstddef>
#include <string>
#include <string_view>

/// A small tokenizer over a zero-terminated text it does not own: identifiers, quoted
/// strings, numbers and single punctuation characters, with white space skipped between.
class CParser {
  public:
    /// Token kinds; any other value returned by NextToken is the punctuation byte itself.
    enum Token {
        TOKEN_END = 0,
        TOKEN_IDENTIFIER = 1,
        TOKEN_STRING = 2,
        TOKEN_INTEGER = 3,
        TOKEN_REAL = 4,
    };

    explicit CParser(const char* text = "");
    virtual ~CParser() = default;

    /// Starts again at the beginning of another text, line counter 1.
    void Reset(const char* text);

    /// Skips white space (controls, space and every byte from 128 up) and reads one token.
    int NextToken();
    /// Moves to the next `c` (or the end of the text) without consuming it; returns the
    /// character found, 0 at the end. The last token becomes empty there.
    char SkipTo(char c);
    /// The same for the first character of `set`.
    char SkipToAny(const char* set);

    void TokenText(const char*& start, size_t& length) const;
    std::string_view TokenView() const { return {tokenStart, TokenLength()}; }
    std::string TokenString() const { return std::string(TokenView()); }

    const char* Position() const { return position; }
    int Line() const { return line; }

  private:
    size_t TokenLength() const { return static_cast<size_t>(tokenEnd - tokenStart); }
    void SkipWhiteSpace();
    int ReadIdentifier();
    int ReadString(char quote);
    int ReadNumber();

    const char* position;
    const char* tokenStart;
    const char* tokenEnd;
    int line = 1;
};
