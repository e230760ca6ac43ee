#pragma once

#include <string>
#include <vector>

/// The value "ColumnWidths" of a list's layout key: every width written with "%d," and
/// joined ("120,80,300,").
std::string FormatColumnWidths(const std::vector<int>& widths);
/// The widths back: decimal numbers, each followed by one separator character, up to the
/// first that is 0, negative or missing.
std::vector<int> ParseColumnWidths(const std::string& text);
