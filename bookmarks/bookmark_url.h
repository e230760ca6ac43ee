#pragma once

#include <string>
#include <string_view>

/// A URL as a browser reads it before looking at its scheme: every TAB, CR and LF removed,
/// and leading and trailing control characters and spaces cut off.
std::string NormalizeBookmarkUrl(std::string_view url);
/// Whether the URL, read as a browser reads it, is a script or data URL (javascript:,
/// vbscript:, livescript:, data:), which bookmarks never take from outside.
bool IsRefusedBookmarkUrl(std::string_view url);
