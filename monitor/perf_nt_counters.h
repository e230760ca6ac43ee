#pragma once

#include "platform/base/types.h"

#include <map>
#include <string>

/// The four counter names the NT reader uses, each with its title index in the
/// performance registry (0 until found).
class CPerfNtCounters {
  public:
    CPerfNtCounters();

    /// Takes the index for `name` when it is one of the four (exact match).
    void Offer(const std::string& name, platform::DWORD index);
    /// The counter name whose index is `index`; false when none has it.
    bool NameOf(platform::DWORD index, std::string& name) const;
    platform::DWORD IndexOf(const std::string& name) const;

  private:
    std::map<std::string, platform::DWORD> indexes;
};
