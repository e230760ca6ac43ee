#pragma once

#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

/// One member of a remote ZIP archive as a task keeps it: what the member dialog shows and
/// whether the user chose it.
struct CZipFileInfo {
    std::string name;
    uint32_t uncompressedSize = 0;
    uint32_t compressedSize = 0;
    /// DOS date and time packed as date * 65536 + time.
    uint32_t dateTime = 0;
    bool Chosen = false;
};

/// The members of one archive, in archive order.
class CZipFileInfoArray {
  public:
    size_t size() const { return items.size(); }
    bool empty() const { return items.empty(); }
    CZipFileInfo& operator[](size_t index) { return items[index]; }
    const CZipFileInfo& operator[](size_t index) const { return items[index]; }
    void Add(CZipFileInfo info) { items.push_back(std::move(info)); }
    void Clear() { items.clear(); }
    auto begin() { return items.begin(); }
    auto end() { return items.end(); }
    auto begin() const { return items.begin(); }
    auto end() const { return items.end(); }

    /// How many members are chosen.
    size_t ChosenCount() const;
    /// The names of the chosen members, in archive order.
    std::vector<std::string> ChosenNames() const;
    /// Chooses exactly the members whose names are listed (compared without regard to case);
    /// names without a member are ignored.
    void ChooseNames(const std::vector<std::string>& names);

  private:
    std::vector<CZipFileInfo> items;
};

/// A member name as names are compared: without regard to ASCII case.
std::string FoldCase(const std::string& name);
std::unordered_set<std::string> FoldedNames(const std::vector<std::string>& names);
