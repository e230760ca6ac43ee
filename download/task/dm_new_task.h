#pragma once

#include <string>

// How a URL that the user typed or dropped becomes a task: the URL made whole and checked,
// the file name the task gets, and a typed file name made fit for the file system.

/// Trims the URL and gives it a scheme when it has none ("ftp://" before a name starting
/// with "ftp.", "http://" otherwise). True when the result is an HTTP, HTTPS or FTP URL
/// and, for FTP, names a file (a path beyond "/").
bool NormalizeTaskUrl(std::string& url);

/// The file part of the URL's path, decoded and made safe; the host name followed by
/// ".htm" when the path has no file part; "download" when there is neither.
std::string TaskFileNameForUrl(const std::string& url);

/// A typed name made a valid file name: quotes, apostrophes, "*", ",", "/", ":", ";", "<",
/// ">", "?", "\" and "|" become '_', spaces and control characters a space, a run of equal
/// replacements collapses into one; it never leaves its directory.
std::string CleanTaskFileName(const std::string& name);
