#pragma once

#include <cstdint>
#include <string>

/// The temporary file a loader writes each download into: a unique name with the prefix
/// "tw30" in the system's temporary directory, emptied before every download and replaced
/// by a new name when it cannot be opened.
class CLoaderTempFile {
  public:
    static constexpr const char* kPrefix = "tw30";
    static constexpr int kCreateAttempts = 20;

    /// A new name: the system makes a unique one (and the empty file); when it cannot, the
    /// name is "<dir>tw30<number>.tmp" with a number unique to this process's loaders.
    static std::string PickName();
    /// Opens `path` anew, emptied, for writing; when that fails, picks new names (removing
    /// the unusable file) until one opens, at most kCreateAttempts tries in all. Returns the
    /// descriptor, -1 on failure; `path` holds the name in use.
    static int CreateForWriting(std::string& path);

  private:
    /// Opens one name; refuses anything but a regular file of ours, and never follows a
    /// link (the fall-back names are predictable, and the directory is shared).
    static int OpenOne(const std::string& path);
    static std::string FallbackName();
};
