#pragma once

#include <ctime>
#include <string>

// Dates of the bookmark file: local time written as "%m/%d/%Y %H:%M:%S".

/// The date as local-time text.
std::string FormatBookmarkDate(std::time_t time);
/// A date read back: missing fields are 0 and out-of-range fields are pulled into range; a
/// year below 1900 counts from 1900. A date before 1970 or one that cannot be converted
/// reads as 0 (unknown); reading never fails.
std::time_t ParseBookmarkDate(const std::string& text);
