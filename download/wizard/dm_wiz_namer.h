#pragma once

#include "download/wizard/dm_wiz_item.h"

#include <string>
#include <unordered_map>
#include <unordered_set>

/// Gives the wizard's picked files distinct local names: the file part of the URL (or the
/// link's title), with a two-digit counter before the extension when the name is taken.
class CDmWizNamer {
  public:
    /// Forgets every name given.
    void Reset();
    /// The item's name, remembered as taken.
    std::string Assign(const CDmWizItem& item, bool useTitles);

  private:
    bool IsTaken(const std::string& name) const;
    void Take(const std::string& name);

    std::unordered_set<std::string> given_;
    /// Per base and extension, the counter below which every numbered name is taken, so
    /// that a thousand links to "index.html" do not each search from 00.
    std::unordered_map<std::string, int> nextCounter_;
    std::unordered_map<std::string, int> nextSerial_;
};
