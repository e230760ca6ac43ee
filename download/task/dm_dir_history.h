#pragma once

#include <string>
#include <vector>

/// The download directories the user chose lately, newest first, kept in the registry key
/// "DirHistory" below the download manager's key ("Count" and "Dir0", "Dir1" ...).
class CDmDirHistory {
  public:
    static constexpr size_t kMaxEntries = 12;

    /// Reads the list; an absent key gives an empty list.
    void Load();
    /// Moves the directory to the front (a duplicate that differs only in case goes); a
    /// trailing separator is dropped from a path longer than three characters.
    void Add(std::string directory);
    /// Writes at most kMaxEntries entries; false when the key cannot be written.
    bool Save() const;
    const std::vector<std::string>& Entries() const { return entries_; }

  private:
    std::vector<std::string> entries_;
};
