#pragma once

#include "app/errors/error_handler.h"
#include "optimize/host.h"
#include "optimize/hosts_storage.h"

#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

/// The lines of the hosts file in file order, with the program's entries indexed by host
/// name (exact comparison). Every entry is in the index under its name, and no two entries
/// share a name. Lines of others are kept byte for byte and written back where they were.
class CHostArray : public CErrorHandler {
  public:
    void SetPath(const std::string& path) { filePath = path; }
    const std::string& GetPath() const { return filePath; }

    /// Reads the file (created empty when missing). A second entry of the program for a
    /// name already read is dropped; every other line is kept as it is.
    bool Load();
    /// Writes the lines back, replacing the file as a whole (see hosts_storage.h). The file
    /// must still be the one Load read. Nothing is written when no line changed.
    bool Save();
    /// True when the last Save failed because someone else changed the file after Load.
    bool WasChangedMeanwhile() const { return changedMeanwhile; }
    /// Appends the lines of a hosts file's contents, as Load does.
    void Parse(std::string_view data);
    /// The file's contents as Save writes them.
    std::string Text() const;

    CHost& AddEntry(const std::string& host, const std::string& address, std::time_t time);
    void AddRaw(const std::string& text, const std::string& ending = "\n");
    /// Gives the entry of `host` this address (confirmed now), or adds one.
    void Set(const std::string& host, const std::string& address);
    /// Removes an entry that is in the array; other pointers are ignored.
    void Remove(const CHost* entry);
    void RemoveByName(const std::string& host);
    /// Appends an entry taken out of the array earlier (it moves to the end of the file).
    void Append(const CHost& entry);

    CHost* FirstObsolete(int periodDays) const;
    CHost* Find(const std::string& host) const;
    /// True when a line of someone else maps this name (ignoring case).
    bool IsMappedByOthers(const std::string& host) const;
    void Clear();

    size_t Size() const { return lines.size(); }
    const CHost& At(size_t index) const { return *lines[index]; }
    /// The entries' host names, in file order.
    std::vector<std::string> EntryNames() const;

  private:
    void AddLine(std::string_view text, const char* ending);

    std::string filePath;
    std::vector<std::unique_ptr<CHost>> lines;
    std::unordered_map<std::string, CHost*> index;
    std::set<std::string> foreignNames; // lower case
    hosts_storage::CFileStamp stamp;
    std::string loadedText;
    bool changedMeanwhile = false;
};
