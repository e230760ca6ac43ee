#pragma once

#include <string>
#include <string_view>

// Text inside the browsers' bookmark HTML files.

/// Decodes character references: the named ones that bookmark files use (amp, lt, gt, quot,
/// apos, nbsp) and numeric ones (decimal and hex) as UTF-8. Anything else stays as it is.
std::string DecodeHtmlText(std::string_view text);
/// Escapes "&", "<", ">" and the double quote; with `lineBreaks`, CR and LF too (as
/// numeric references), so that a multi-line note stays on one line of the file.
std::string EscapeHtmlText(std::string_view text, bool lineBreaks = false);
/// At most `limit` bytes of UTF-8 text, cut before a character that does not fit whole.
std::string CutUtf8(std::string_view text, size_t limit);
