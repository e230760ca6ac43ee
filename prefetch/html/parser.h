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

// The scans below look at sixteen bytes at a time. They never read from a page of memory
// that holds no byte of the text: a block of 16 that would reach into the next page is read
// from its aligned start instead, which is in the page of the byte looked for. Such a block may
// be read past the terminating 0, and the address checker is told that this is meant. Each
// kind of byte searched for is a type with the test of one byte (`Is`) and, with SSE2, of
// sixteen (`Mask`, a bit per byte); every kind also matches the 0, so that no scan runs past
// the end of the text.
#if defined(__SSE2__)
inline constexpr uintptr_t kPageSize = 4096; // the smallest page of any amd64 system

__attribute__((no_sanitize_address)) inline __m128i LoadBlock(uintptr_t at) {
    return _mm_load_si128(reinterpret_cast<const __m128i*>(at));
}

__attribute__((no_sanitize_address)) inline __m128i LoadUnaligned(uintptr_t at) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
}

/// Bytes that are `x`.
inline __m128i Equal(__m128i bytes, char x) {
    return _mm_cmpeq_epi8(bytes, _mm_set1_epi8(x));
}

/// Bytes from `low` to `low + count - 1`, by a signed compare after moving `low` to -128.
inline __m128i InRange(__m128i bytes, unsigned char low, unsigned char count) {
    const __m128i moved = _mm_add_epi8(bytes, _mm_set1_epi8(static_cast<char>(128 - low)));
    return _mm_cmplt_epi8(moved, _mm_set1_epi8(static_cast<char>(-128 + count)));
}

inline unsigned Bits(__m128i matches) {
    return static_cast<unsigned>(_mm_movemask_epi8(matches));
}
#endif

/// The first byte from `p` on that is of the kind `Kind`. Most searches end within a few bytes,
/// so the first block starts at `p` itself wherever it can.
template <typename Kind> inline const char* FindFirst(const char* p, const Kind& kind) {
#if defined(__SSE2__)
    const uintptr_t start = reinterpret_cast<uintptr_t>(p);
    unsigned found;
    if ((start & (kPageSize - 1)) <= kPageSize - 16) {
        found = kind.Mask(LoadUnaligned(start));
        if (found)
            return p + __builtin_ctz(found);
        p += 16;
    }
    const uintptr_t from = reinterpret_cast<uintptr_t>(p);
    uintptr_t block = from & ~uintptr_t{15};
    found = kind.Mask(LoadBlock(block)) >> (from - block);
    if (found)
        return p + __builtin_ctz(found);
    for (;;) {
        block += 16;
        found = kind.Mask(LoadBlock(block));
        if (found)
            return p + (block - from) + __builtin_ctz(found);
    }
#else
    while (!kind.Is(*p))
        ++p;
    return p;
#endif
}

/// `a`, `b`, `c` or 0.
struct AnyOf3 {
    char a, b, c;
    bool Is(char x) const { return x == a || x == b || x == c || x == 0; }
#if defined(__SSE2__)
    unsigned Mask(__m128i bytes) const {
        return Bits(_mm_or_si128(_mm_or_si128(Equal(bytes, a), Equal(bytes, b)),
                                 _mm_or_si128(Equal(bytes, c), Equal(bytes, 0))));
    }
#endif
};

/// Where an unquoted value ends: space, tab, "\n", "\v", "\f", "\r", ">" or 0.
struct ValueEnd {
    bool Is(char x) const { return x == ' ' || (x >= '\t' && x <= '\r') || x == '>' || x == 0; }
#if defined(__SSE2__)
    unsigned Mask(__m128i bytes) const {
        return Bits(_mm_or_si128(_mm_or_si128(Equal(bytes, ' '), InRange(bytes, '\t', 5)),
                                 _mm_or_si128(Equal(bytes, '>'), Equal(bytes, 0))));
    }
#endif
};

inline const char* FindAnyOf3(const char* p, char a, char b, char c) {
    return FindFirst(p, AnyOf3{a, b, c});
}

/// Where the "<" and ">" of a text are, 64 bytes at a time: a page has a tag every 20 to 40
/// bytes, and a search from each of them would start over with a load and a branch that is
/// as often taken as not. The bits of one aligned window of 64 bytes are kept and the next
/// mark is one bit scan away while it lies in that window. A window never crosses a page; it
/// may hold bytes before the text or after its 0, whose bits are never used.
class MarkWindow {
  public:
    /// Forgets the window, for another text that may lie at the same address.
    void Clear() { base = 0; }

    /// The first "<" (`anyMark` false), or "<" or ">" (true), or 0 from `p` on.
    const char* Next(const char* p, bool anyMark) {
        const auto at = reinterpret_cast<uintptr_t>(p);
        for (uintptr_t window = at & ~uintptr_t{63};; window += 64) {
            if (window != base)
                Fill(window);
            const uint64_t marks = anyMark ? anyMarks : openMarks;
            const uint64_t found = window < at ? marks >> (at - window) : marks;
            if (found)
                return p + (window < at ? 0 : window - at) + __builtin_ctzll(found);
        }
    }

    /// The bits of the "<", ">" and 0 in the aligned window of 64 bytes at `window`.
    static uint64_t AnyMarks(uintptr_t window) {
        uint64_t opens = 0;
        uint64_t any = 0;
        Scan(window, opens, any);
        return any;
    }

  private:
    /// The bits of the "<" and 0 (`opens`) and of those and the ">" (`any`) in a window.
    static void Scan(uintptr_t window, uint64_t& opens, uint64_t& any) {
#if defined(__SSE2__)
        for (unsigned i = 0; i < 4; ++i) {
            const __m128i bytes = LoadBlock(window + 16 * i);
            const __m128i open = _mm_or_si128(Equal(bytes, '<'), Equal(bytes, 0));
            opens |= uint64_t{Bits(open)} << (16 * i);
            any |= uint64_t{Bits(_mm_or_si128(open, Equal(bytes, '>')))} << (16 * i);
        }
#else
        const char* bytes = reinterpret_cast<const char*>(window);
        for (unsigned i = 0; i < 64; ++i) {
            const bool open = bytes[i] == '<' || bytes[i] == 0;
            opens |= uint64_t{open} << i;
            any |= uint64_t{open || bytes[i] == '>'} << i;
        }
#endif
    }

    void Fill(uintptr_t window) {
        base = window;
        openMarks = 0;
        anyMarks = 0;
        Scan(window, openMarks, anyMarks);
    }

    uintptr_t base = 0; ///< the window's address; 0 before the first
    uint64_t openMarks = 0;
    uint64_t anyMarks = 0;
};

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
    char SkipTo(char c) {
        if (c == '<')
            return SkipToFound(marks.Next(position, false));
        return SkipToFound(parser_detail::FindAnyOf3(position, c, c, c));
    }
    /// The same for the first character of `set`.
    char SkipToAny(const char* set);
    /// The same for the first "<" or ">".
    char SkipToTagMark() { return SkipToFound(NextTagMark()); }
    /// The same for the end of an unquoted value: the first space, tab, line end, form feed,
    /// vertical tab or ">".
    char SkipToValueEnd() {
        return SkipToFound(parser_detail::FindFirst(position, parser_detail::ValueEnd{}));
    }
    /// Passes over text and whole tags to the first tag that `wanted(from, end)` accepts, `from`
    /// being the byte after its "<" and `end` its first "<", ">" or 0, and stops just after
    /// that "<" (read as the last token); false at the end of the text, where it stops. Inside a
    /// tag or out, the next "<" starts a tag and the next ">" ends one, so this is SkipTo('<'),
    /// TakeMark and SkipToTagMark in turn, from either. It takes the marks of each window of 64
    /// bytes one by one, in registers.
    template <typename Wanted> bool SkipToTagWhere(const Wanted& wanted) {
        const auto start = reinterpret_cast<uintptr_t>(position);
        uintptr_t window = start & ~uintptr_t{63};
        // The marks of the window not yet passed, taken one by one.
        uint64_t pending =
            parser_detail::MarkWindow::AnyMarks(window) & (~uint64_t{0} << (start - window));
        const auto next = [&window, &pending]() {
            while (pending == 0) {
                window += 64;
                pending = parser_detail::MarkWindow::AnyMarks(window);
            }
            const auto at = reinterpret_cast<const char*>(window + __builtin_ctzll(pending));
            pending &= pending - 1;
            return at;
        };
        for (const char* mark = next();;) {
            if (*mark == '<') {
                const char* from = mark + 1;
                const char* end = next();
                if (wanted(from, end)) {
                    tokenStart = mark;
                    position = tokenEnd = from;
                    return true;
                }
                mark = end;
            } else if (*mark == '>') {
                mark = next();
            } else {
                SkipToFound(mark);
                return false;
            }
        }
    }
    /// Where SkipToTagMark would stop, without moving there.
    const char* NextTagMark() { return marks.Next(position, true); }
    /// Reads the character at the position as a token of its own: after a skip has stopped at a
    /// "<" or ">", the same as NextToken, without its tests.
    int TakeMark() {
        tokenStart = position;
        tokenEnd = ++position;
        return static_cast<unsigned char>(*tokenStart);
    }

    void TokenText(const char*& start, size_t& length) const;
    std::string_view TokenView() const { return {tokenStart, TokenLength()}; }
    std::string TokenString() const { return std::string(TokenView()); }

    const char* Position() const { return position; }
    int Line() const { return line; }

  private:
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

    char SkipToFound(const char* found) {
        position = found;
        tokenStart = position;
        tokenEnd = position;
        return *position;
    }

    const char* position;
    const char* tokenStart;
    const char* tokenEnd;
    int line = 1;
    parser_detail::MarkWindow marks;
};
