/*
 * Restarts the tokenizer on text the caller must keep alive, and moves pointers through it without
 * copying.
 */
#include "prefetch/html/parser.h"

#include <cstring>

CParser::CParser(const char* text) {
    Reset(text);
}

void CParser::Reset(const char* text) {
    position = text ? text : "";
    tokenStart = position;
    tokenEnd = position;
    line = 1;
    marks.Clear();
}

int CParser::ReadNumber() {
    ++position;
    while (ClassOf(*position) & parser_detail::CLASS_DIGIT)
        ++position;
    // A sign, dot or E here makes it real; "12px" gives integer 12 and leaves "px".
    if (!(ClassOf(*position) & parser_detail::CLASS_REAL)) {
        tokenEnd = position;
        return TOKEN_INTEGER;
    }
    while (ClassOf(*position) & parser_detail::CLASS_REAL)
        ++position;
    tokenEnd = position;
    return TOKEN_REAL;
}

// A null set skips to the end of the text.
char CParser::SkipToAny(const char* set) {
    return SkipToFound(position + std::strcspn(position, set ? set : ""));
}

void CParser::TokenText(const char*& start, size_t& length) const {
    start = tokenStart;
    length = TokenLength();
}
