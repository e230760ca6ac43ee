#pragma once

#include <string>

namespace tw::test {

class FixtureServer;

/// A small site in `dir`: index -> a, b (and an image); a -> a1; b -> b1; a1 -> a2, which is
/// one level deeper than the default "Max level deep" reaches from index.
bool WriteSmallSite(const std::string& dir);

/// Where a prefetching test starts: default options, no filter, and a temporary directory
/// of its own.
void ResetPrefetchSettings();

/// The small site in a new directory, served over HTTP by `server` with the scripted
/// replies of `scriptsDir`.
bool ServeSmallSite(FixtureServer& server, const std::string& scriptsDir);

} // namespace tw::test
