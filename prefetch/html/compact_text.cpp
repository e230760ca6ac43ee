/*
 * Builds and replaces the single heap block behind a compact text; both assignment operators go
 * through Assign, where an empty text becomes a null block.
 */
#include "prefetch/html/compact_text.h"

#include <cstring>
#include <new>
#include <ostream>

CCompactText& CCompactText::operator=(const CCompactText& other) {
    if (this != &other)
        Assign(other.View());
    return *this;
}

CCompactText& CCompactText::operator=(std::string_view text) {
    Assign(text);
    return *this;
}

void CCompactText::Assign(std::string_view text) {
    char* replaced = nullptr;
    if (!text.empty()) {
        if (text.size() > UINT32_MAX)
            throw std::bad_alloc();
        const auto length = static_cast<Length>(text.size());
        replaced = new char[sizeof length + length + 1];
        std::memcpy(replaced, &length, sizeof length);
        std::memcpy(replaced + sizeof length, text.data(), length);
        replaced[sizeof length + length] = '\0';
    }
    // The old block goes last: the text may point into it, and a failed allocation leaves the old
    // value intact.
    delete[] block;
    block = replaced;
}

std::ostream& operator<<(std::ostream& out, const CCompactText& text) {
    return out << text.View();
}
