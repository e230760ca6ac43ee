#pragma once

#include "platform/base/types.h"

#include <cstdint>
#include <string>
#include <vector>

// File helpers. Each sets the thread's last error on failure.
namespace platform {

/// The temporary directory (TMPDIR, else /tmp), ending in "/".
std::string TempDirectory();
/// Creates a new empty file "<dir>/<prefix>XXXXXX.tmp" with a unique name and returns its
/// path; empty on failure. `dir` empty means TempDirectory().
std::string CreateTempFile(const std::string& prefix, const std::string& dir = {});

bool FileExists(const std::string& path); ///< a regular file (or anything but a directory)
bool DirectoryExists(const std::string& path);
bool GetFileSize(const std::string& path, uint64_t& size);
bool ReadWholeFile(const std::string& path, std::string& data);
/// Writes through a temporary file and a rename, so readers never see half a file.
bool WriteWholeFile(const std::string& path, const std::string& data);
bool DeleteFile(const std::string& path);
bool MoveFile(const std::string& from, const std::string& to);
bool CopyFile(const std::string& from, const std::string& to, bool failIfExists);
/// Creates the directory and every missing parent.
bool CreateDirectories(const std::string& path);
std::string CurrentDirectory();
/// Full path of the running program.
std::string ProgramPath();

} // namespace platform
