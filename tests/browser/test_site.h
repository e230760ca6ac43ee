#pragma once

#include <string>

namespace tw::test {

/// A small site in `dir`: index -> a, b (and an image); a -> a1; b -> b1; a1 -> a2, which is
/// one level deeper than the default "Max level deep" reaches from index.
bool WriteSmallSite(const std::string& dir);

} // namespace tw::test
