#pragma once

#include <string>

// Whole-file reads and writes on an open descriptor, from its first byte, that go on after
// an interrupted or partial call.
namespace file_bytes {

/// Writes `data` from offset 0. False with errno set (ENOSPC when nothing more would go).
bool WriteFromStart(int fd, const std::string& data);

/// Appends every byte of the file from offset 0 to `data`. False with errno set.
bool ReadFromStart(int fd, std::string& data);

} // namespace file_bytes
