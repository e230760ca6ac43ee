#pragma once

#include <map>
#include <string>
#include <string_view>

/// The preferences of a Navigator profile as prefs.js keeps them: one
/// user_pref("name", value); call a line. The text is parsed, never executed: a line that
/// is not exactly such a call (other JavaScript, an unterminated string, a damaged value) is
/// skipped and the rest still read.
class CNavPrefs {
  public:
    static constexpr size_t kMaxFile = 4 * 1024 * 1024;
    static constexpr size_t kMaxLine = 64 * 1024;

    /// Reads the preferences of a text; how many were read.
    size_t Parse(std::string_view text);
    /// The text of a prefs.js holding these preferences.
    std::string Serialize() const;

    /// Reads the file (false when it cannot be read or is over kMaxFile).
    bool Load(const std::string& path);
    /// Writes the file beside and renames it into place (mode 0600).
    bool Save(const std::string& path) const;

    /// A value as written in the file: a number, true, false, or a string in quotes.
    void Set(const std::string& name, const std::string& value) { values[name] = value; }
    /// The written value; "" when absent.
    std::string Get(const std::string& name) const;
    bool GetBool(const std::string& name, bool fallback) const;
    const std::map<std::string, std::string>& Values() const { return values; }

    /// A JavaScript string literal of a text (quotes and backslashes escaped).
    static std::string Quote(std::string_view text);

  private:
    bool ParseLine(std::string_view line);
    std::map<std::string, std::string> values;
};
