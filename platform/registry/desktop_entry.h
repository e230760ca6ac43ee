#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace platform::registry {

/// A desktop entry file of the kind autostart directories hold: reading the keys of its
/// "[Desktop Entry]" group, and writing the entry that starts one command.
class CDesktopEntry {
  public:
    /// Reads the text of a file; keys of other groups, comments and localized keys are
    /// skipped, and a repeated key keeps its first value. Never fails: a malformed line is
    /// ignored.
    static CDesktopEntry Parse(std::string_view text);
    /// The file that starts `command` (one program path, quoted as one argument), named
    /// `name` and carrying our marker.
    static std::string Format(const std::string& name, const std::string& command);

    /// The unescaped value of a key, empty when absent.
    std::string Get(const std::string& key) const;
    bool IsOurs() const;
    /// Hidden=true: the entry counts as deleted.
    bool IsHidden() const;
    /// The Exec line unquoted: its single argument, or the line itself when it holds more
    /// than one argument or cannot be split.
    std::string Command() const;

    /// Exec quoting of one argument ("%" doubled, quotes where a reserved character is).
    static std::string QuoteArgument(const std::string& argument);
    /// Splits an Exec line into arguments; false when a quote is left open.
    static bool SplitExec(std::string_view exec, std::vector<std::string>& arguments);
    /// The string escapes of the file format (\s \n \t \r \\).
    static std::string EscapeValue(const std::string& value);
    static std::string UnescapeValue(std::string_view value);

    static constexpr const char* kMarkerKey = "X-Tarnwick";

  private:
    std::map<std::string, std::string> keys_;
};

} // namespace platform::registry
