#pragma once

#include <string>

/// A name the hosts cache may write: letters, digits, "-" and "_" in dot-separated labels
/// of 1 to 63 characters, at most 253 in all, and not an address literal. Anything else
/// (spaces, control characters, "#", an IPv4 or IPv6 literal) never reaches the file.
bool IsCacheableHostName(const std::string& name);

/// True for a dotted IPv4 address in its usual form ("10.0.0.1").
bool IsDottedAddress(const std::string& text);
