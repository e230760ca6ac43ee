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
}

int CParser::ReadNumber() {
    ++position;
    while (ClassOf(*position) & parser_detail::CLASS_DIGIT)
        ++position;
    if (!(ClassOf(*position) & parser_detail::CLASS_REAL)) {
        tokenEnd = position;
        return TOKEN_INTEGER;
    }
    while (ClassOf(*position) & parser_detail::CLASS_REAL)
        ++position;
    tokenEnd = position;
    return TOKEN_REAL;
}

char CParser::SkipTo(char c) {
    // Most texts between two tags are a few bytes long; a library call costs more than
    // looking at them.
    for (int i = 0; i < kShortScan; ++i, ++position) {
        if (*position == c || *position == 0) {
            tokenStart = position;
            tokenEnd = position;
            return *position;
        }
    }
    const char* found = c ? std::strchr(position, c) : nullptr;
    position = found ? found : position + std::strlen(position);
    tokenStart = position;
    tokenEnd = position;
    return *position;
}

char CParser::SkipToAny(const char* set) {
    position += std::strcspn(position, set ? set : "");
    tokenStart = position;
    tokenEnd = position;
    return *position;
}

char CParser::SkipToTagMark() {
    while ((ClassOf(*position) & parser_detail::CLASS_STRING_END) == 0)
        ++position;
    tokenStart = position;
    tokenEnd = position;
    return *position;
}

void CParser::TokenText(const char*& start, size_t& length) const {
    start = tokenStart;
    length = TokenLength();
}
