#pragma once

#include <string>

/// The file part of a URL: the text after the last '/', without a query or fragment, with
/// escape sequences decoded. It may be anything a server put there; make it safe before use.
std::string FileNameOfUrl(const std::string& url);

/// The text with its %XX escape sequences decoded (a malformed one is kept as it is).
std::string DecodeUrlEscapes(const std::string& text);

/// A name that stays inside its directory: '/', '\', control characters and DEL become
/// '_'; an empty name or one of dots only becomes `fallback`; a name longer than a file
/// system takes (255 bytes) is shortened, keeping a short extension and whole characters.
std::string MakeSafeFileName(const std::string& name, const std::string& fallback);
