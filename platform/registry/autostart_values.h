#pragma once

#include "platform/base/types.h"
#include "platform/registry/registry_store.h"

#include <string>
#include <vector>

namespace platform::registry {

/// The values of the Run key, kept as desktop entries in the user's autostart directory
/// ($XDG_CONFIG_HOME/autostart, by default ~/.config/autostart) so that the desktop starts
/// them at login. A value N with string data D is the file N.desktop running D; only files
/// that carry our marker are values, so other programs' entries are neither shown nor
/// touched.
class CAutostartValues {
  public:
    static std::string Directory();

    DWORD List(std::vector<std::string>& names) const;
    DWORD Get(const std::string& name, RegValue& value) const;
    /// What an entry looked like before Set wrote it, so that it can be put back.
    struct Previous {
        std::string stem;
        bool existed = false;
        std::string text;
    };

    /// Whether Set would accept the value: string values only (ERROR_INVALID_PARAMETER
    /// otherwise); ERROR_INVALID_NAME for a name that is not a safe file name (empty,
    /// starting with ".", holding "/", ".." or a zero byte), since the name becomes one;
    /// ERROR_ACCESS_DENIED when a file of that name exists that is not ours.
    DWORD Check(const std::string& name, const RegValue& value) const;
    /// Checks, then writes the entry; `previous` (may be null) receives what was there.
    DWORD Set(const std::string& name, const RegValue& value, Previous* previous = nullptr) const;
    /// Puts an entry back as Set found it (best effort).
    void Restore(const Previous& previous) const;
    DWORD Delete(const std::string& name) const;
    /// Removes every entry of ours (the Run key itself was deleted).
    void DeleteAll() const;

  private:
    struct Entry {
        std::string stem;    // file name without ".desktop"
        bool marked = false; // carries our marker
        bool hidden = false; // disabled by the user (Hidden=true)
        std::string command;
        std::string text; // the whole file
        bool Ours() const { return marked && !hidden; }
    };
    /// Every entry in the directory, and the one whose name matches `name` (ASCII case
    /// ignored), if any.
    std::vector<Entry> Scan() const;
    bool Find(const std::string& name, Entry& entry) const;
};

} // namespace platform::registry
