#pragma once

#include <string>

/// What a text dropped on the toolbar is worth as a link.
enum class LinkVerdict {
    Accepted,  ///< an http, https or ftp URL, trimmed, in `url`
    NotALink,  ///< no URL at all (a word, a sentence, a huge text): ignored
    BadScheme, ///< a URL the program does not load (javascript:, file:, data: ...): refused
};

/// Checks a dropped text: one line (surrounding blanks dropped), at most kMaxLinkLength
/// characters, of the form scheme://host... with scheme http, https or ftp.
LinkVerdict CheckDroppedLink(const std::string& text, std::string& url);

inline constexpr size_t kMaxLinkLength = 2048;
