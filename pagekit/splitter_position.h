#pragma once

#include <string>

/// The stored place of a page's splitter bar: the number "Splitter" under `key` (a page's
/// layout key below HKEY_CURRENT_USER). -1 when none is stored or it is not above 0.
int ReadSplitterPosition(const std::string& key);
/// Stores `position` there; nothing when it is below 0 (the bar was never placed).
void WriteSplitterPosition(const std::string& key, int position);
