#include "prefetch/html/parser.h"

#include <cstring>

namespace {

bool IsWhiteSpace(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte != 0 && (byte < 33 || byte > 127);
}

bool IsLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}
bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}
bool IsRealChar(char c) {
    return IsDigit(c) || c == '+' || c == '-' || c == '.' || c == 'E' || c == 'e';
}

} // namespace

CParser::CParser(const char* text) {
    Reset(text);
}

void CParser::Reset(const char* text) {
    position = text ? text : "";
    tokenStart = position;
    tokenEnd = position;
    line = 1;
}

void CParser::SkipWhiteSpace() {
    while (IsWhiteSpace(*position)) {
        // A line ends at "\n", "\r\n" or a lone "\r"; each is counted once.
        if (*position == '\n' || (*position == '\r' && position[1] != '\n'))
            ++line;
        ++position;
    }
}

int CParser::NextToken() {
    SkipWhiteSpace();
    tokenStart = position;
    tokenEnd = position;
    const char c = *position;
    if (c == 0)
        return TOKEN_END;
    if (IsLetter(c))
        return ReadIdentifier();
    if (c == '"' || c == '\'')
        return ReadString(c);
    if (c == '-' || IsDigit(c))
        return ReadNumber();
    ++position;
    tokenEnd = position;
    return static_cast<unsigned char>(c);
}

int CParser::ReadIdentifier() {
    while (IsLetter(*position) || IsDigit(*position))
        ++position;
    tokenEnd = position;
    return TOKEN_IDENTIFIER;
}

// The string ends at the same quote, early at "<" or ">" (left for the tag scanner) or at
// the end of the text; a doubled quote stays in the text and does not end it.
int CParser::ReadString(char quote) {
    ++position;
    tokenStart = position;
    for (;;) {
        const char c = *position;
        if (c == 0 || c == '<' || c == '>') {
            tokenEnd = position;
            return TOKEN_STRING;
        }
        if (c == quote) {
            if (position[1] == quote) {
                position += 2;
                continue;
            }
            tokenEnd = position;
            ++position;
            return TOKEN_STRING;
        }
        ++position;
    }
}

int CParser::ReadNumber() {
    ++position;
    while (IsDigit(*position))
        ++position;
    if (!IsRealChar(*position)) {
        tokenEnd = position;
        return TOKEN_INTEGER;
    }
    while (IsRealChar(*position))
        ++position;
    tokenEnd = position;
    return TOKEN_REAL;
}

char CParser::SkipTo(char c) {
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

void CParser::TokenText(const char*& start, size_t& length) const {
    start = tokenStart;
    length = TokenLength();
}
