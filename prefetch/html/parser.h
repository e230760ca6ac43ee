#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace parser_detail {

/// Character classes, one bit each, looked up by byte.
enum CharClass : uint16_t {
    CLASS_WHITE = 1,          ///< controls, space and every byte from 128 up (not 0)
    CLASS_LINE_END = 2,       ///< "\n" and "\r"
    CLASS_ID_START = 4,       ///< ASCII letters and "_"
    CLASS_ID = 8,             ///< ASCII letters, "_" and digits
    CLASS_DIGIT = 16,         ///< "0" to "9"
    CLASS_REAL = 32,          ///< digits and "+-.Ee"
    CLASS_STRING_END = 64,    ///< 0, "<" and ">": a quoted string stops there
    CLASS_NUMBER_START = 128, ///< digits and "-"
    CLASS_DOUBLE_QUOTE = 256, ///< '"'
    CLASS_SINGLE_QUOTE = 512, ///< "'"
};

constexpr std::array<uint16_t, 256> MakeClasses() {
    std::array<uint16_t, 256> classes{};
    for (int c = 1; c < 256; ++c) {
        uint16_t bits = 0;
        if (c < 33 || c > 127)
            bits |= CLASS_WHITE;
        if (c == '\n' || c == '\r')
            bits |= CLASS_LINE_END;
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
        const bool digit = c >= '0' && c <= '9';
        if (letter)
            bits |= CLASS_ID_START | CLASS_ID;
        if (digit)
            bits |= CLASS_ID | CLASS_DIGIT | CLASS_NUMBER_START;
        if (digit || c == '+' || c == '-' || c == '.' || c == 'E' || c == 'e')
            bits |= CLASS_REAL;
        if (c == '-')
            bits |= CLASS_NUMBER_START;
        if (c == '<' || c == '>')
            bits |= CLASS_STRING_END;
        if (c == '"')
            bits |= CLASS_DOUBLE_QUOTE;
        if (c == '\'')
            bits |= CLASS_SINGLE_QUOTE;
        classes[static_cast<size_t>(c)] = bits;
    }
    classes[0] = CLASS_STRING_END;
    return classes;
}

inline constexpr std::array<uint16_t, 256> kClasses = MakeClasses();

inline uint16_t ClassOf(char c) {
    return kClasses[static_cast<unsigned char>(c)];
}

/// The first byte from `p` on that is `a`, `b`, `c` or the terminating 0, sixteen at a time.
/// It reads whole aligned blocks of 16 bytes, which never cross into another page, so the
/// block that holds the 0 may be read past it: the address checker is told that this is meant.
#if defined(__SSE2__)
/// Bits of the 16 bytes at `at` (aligned) that are `a`, `b`, `c` or 0.
__attribute__((no_sanitize_address)) inline unsigned MatchBlock(uintptr_t at, __m128i a, __m128i b,
                                                                __m128i c) {
    const __m128i bytes = _mm_load_si128(reinterpret_cast<const __m128i*>(at));
    const __m128i any =
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, a), _mm_cmpeq_epi8(bytes, b)),
                     _mm_or_si128(_mm_cmpeq_epi8(bytes, c), _mm_cmpeq_epi8(bytes, _mm_setzero_si128())));
    return static_cast<unsigned>(_mm_movemask_epi8(any));
}

inline const char* FindAnyOf3(const char* p, char a, char b, char c) {
    const __m128i wantA = _mm_set1_epi8(a);
    const __m128i wantB = _mm_set1_epi8(b);
    const __m128i wantC = _mm_set1_epi8(c);
    const uintptr_t start = reinterpret_cast<uintptr_t>(p);
    uintptr_t block = start & ~uintptr_t{15};
    unsigned found = MatchBlock(block, wantA, wantB, wantC) >> (start - block);
    if (found)
        return p + __builtin_ctz(found);
    for (;;) {
        block += 16;
        found = MatchBlock(block, wantA, wantB, wantC);
        if (found)
            return p + (block - start) + __builtin_ctz(found);
    }
}
#else
inline const char* FindAnyOf3(const char* p, char a, char b, char c) {
    while (*p != a && *p != b && *p != c && *p != 0)
        ++p;
    return p;
}
#endif

} // namespace parser_detail

/// A small tokenizer over a zero-terminated text it does not own: identifiers, quoted
/// strings, numbers and single punctuation characters, with white space skipped between.
/// The per-character work is inline and table-driven: the link extractor calls it for every
/// token of every tag.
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
    int NextToken() {
        SkipWhiteSpace();
        tokenStart = position;
        tokenEnd = position;
        const char c = *position;
        const uint16_t kind = ClassOf(c);
        if (kind & parser_detail::CLASS_ID_START)
            return ReadIdentifier();
        if (c == '"' || c == '\'')
            return ReadString(c);
        if (kind & parser_detail::CLASS_NUMBER_START)
            return ReadNumber();
        if (c == 0)
            return TOKEN_END;
        ++position;
        tokenEnd = position;
        return static_cast<unsigned char>(c);
    }
    /// Moves to the next `c` (or the end of the text) without consuming it; returns the
    /// character found, 0 at the end. The last token becomes empty there.
    char SkipTo(char c);
    /// The same for the first character of `set`.
    char SkipToAny(const char* set);
    /// The same for the first "<" or ">".
    char SkipToTagMark();

    void TokenText(const char*& start, size_t& length) const;
    std::string_view TokenView() const { return {tokenStart, TokenLength()}; }
    std::string TokenString() const { return std::string(TokenView()); }

    const char* Position() const { return position; }
    int Line() const { return line; }

  private:
    static constexpr int kShortScan = 6;

    static uint16_t ClassOf(char c) { return parser_detail::ClassOf(c); }

    size_t TokenLength() const { return static_cast<size_t>(tokenEnd - tokenStart); }

    void SkipWhiteSpace() {
        while (ClassOf(*position) & parser_detail::CLASS_WHITE) {
            // A line ends at "\n", "\r\n" or a lone "\r"; each is counted once.
            if ((ClassOf(*position) & parser_detail::CLASS_LINE_END) &&
                (*position == '\n' || position[1] != '\n'))
                ++line;
            ++position;
        }
    }

    int ReadIdentifier() {
        ++position;
        while (ClassOf(*position) & parser_detail::CLASS_ID)
            ++position;
        tokenEnd = position;
        return TOKEN_IDENTIFIER;
    }

    // The string ends at the same quote, early at "<" or ">" (left for the tag scanner) or
    // at the end of the text; a doubled quote stays in the text and does not end it.
    int ReadString(char quote) {
        ++position;
        tokenStart = position;
        for (;;) {
            position = parser_detail::FindAnyOf3(position, quote, '<', '>');
            if (*position != quote) {
                tokenEnd = position;
                return TOKEN_STRING;
            }
            if (position[1] != quote) {
                tokenEnd = position;
                ++position;
                return TOKEN_STRING;
            }
            position += 2;
        }
    }

    int ReadNumber();

    const char* position;
    const char* tokenStart;
    const char* tokenEnd;
    int line = 1;
};
