#pragma once

#include "platform/base/types.h"

#include <cstdint>
#include <string>
#include <vector>

// File helpers. Each sets the thread's last error on failure.
namespace platform {

/// The temporary directory (TMPDIR, else /tmp), ending in "/".
std::string TempDirectory();
/// Creates a new empty file "<dir>/<prefix>XXXXXX.tmp" (mode 0600) with a unique name and
/// returns its path; empty on failure. `dir` empty means TempDirectory(). A prefix holding
/// a "/" is ERROR_INVALID_PARAMETER: it names the file and never leads elsewhere.
std::string CreateTempFile(const std::string& prefix, const std::string& dir = {});

bool FileExists(const std::string& path); ///< a regular file (or anything but a directory)
bool DirectoryExists(const std::string& path);
bool GetFileSize(const std::string& path, uint64_t& size);
/// Reads the file whole; `data` is left unchanged on failure (a directory is
/// ERROR_ACCESS_DENIED).
bool ReadWholeFile(const std::string& path, std::string& data);
/// Writes through a temporary file beside the target and a rename, so readers never see
/// half a file and a failed write leaves the old one; a replaced file keeps its mode.
bool WriteWholeFile(const std::string& path, const std::string& data);
bool DeleteFile(const std::string& path);
/// Renames a file or directory, across file systems too (copy, then delete). An existing
/// target is never replaced: ERROR_ALREADY_EXISTS.
bool MoveFile(const std::string& from, const std::string& to);
/// Copies a file through a temporary file, so the target is whole or untouched. With
/// `failIfExists` an existing target is ERROR_FILE_EXISTS; otherwise it is replaced.
bool CopyFile(const std::string& from, const std::string& to, bool failIfExists);
/// Creates the directory and every missing parent; true when it exists already.
bool CreateDirectories(const std::string& path);
/// The process's current directory; empty on failure.
std::string CurrentDirectory();
/// Full path of the running program.
std::string ProgramPath();

} // namespace platform
