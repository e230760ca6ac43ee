/*
 * Recognises links whose path names an action such as logging out or deleting. NamedIn searches a
 * lowered copy of the path for every entry, then checks each hit's two edges in the path as given,
 * because only that still shows the capitals that separate words. The list handling comes from the
 * base class, which calls the overrides here for defaults, entry checks and the key name.
 */
#include "app/action_word_list.h"

#include "platform/base/text.h"

#include <cctype>

namespace {

bool IsAlnum(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) != 0;
}
bool IsLower(char c) {
    return std::islower(static_cast<unsigned char>(c)) != 0;
}
bool IsUpper(char c) {
    return std::isupper(static_cast<unsigned char>(c)) != 0;
}

// A word may begin at `at`: the path's start, after a separator, or at a capital that
// follows a small letter.
bool BeginsWord(std::string_view path, size_t at) {
    return at == 0 || !IsAlnum(path[at - 1]) || (IsLower(path[at - 1]) && IsUpper(path[at]));
}

// A word may end before `at`.
bool EndsWord(std::string_view path, size_t at) {
    return at == path.size() || !IsAlnum(path[at]) || (IsLower(path[at - 1]) && IsUpper(path[at]));
}

} // namespace

void CActionWordList::ResetToDefault() {
    entries = {"logout",   "log-out", "logoff", "signout",
               "sign-out", "delete",  "remove", "unsubscribe"};
}

bool CActionWordList::Normalize(std::string& text) const {
    std::string word = platform::ToLowerAscii(std::string(platform::TrimSpaces(text)));
    if (word.empty())
        return false;
    for (char c : word) {
        if (!IsAlnum(c) && c != '-' && c != '_')
            return false;
    }
    // Written only after every character has passed, so a refused text stays as the caller gave
    // it.
    text = word;
    return true;
}

const char* CActionWordList::RegistryKeyName() const {
    return "Dont Prefetch Links Naming";
}

bool CActionWordList::NamedIn(std::string_view path) const {
    const std::string lower = platform::ToLowerAscii(std::string(path));
    for (const std::string& word : entries) {
        // The search resumes one character on, so a rejected hit does not hide a later one: in
        // "/removed/remove" the hit at 1 fails on the "d" after it and the hit at 9 counts.
        for (size_t at = lower.find(word); at != std::string::npos; at = lower.find(word, at + 1)) {
            if (BeginsWord(path, at) && EndsWord(path, at + word.size()))
                return true;
        }
    }
    return false;
}
