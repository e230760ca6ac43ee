#pragma once

#include <string>
#include <string_view>
#include <vector>

/// The rules of one server's robots.txt that apply to every robot: the disallowed path
/// prefixes of the "User-agent: *" record, in file order.
class CRobotsTxt {
  public:
    virtual ~CRobotsTxt() = default;

    /// Reads the record for all robots from the text of a robots.txt file. Linear in the
    /// size of the text whatever it holds.
    void Parse(std::string_view text);
    /// True when some non-empty entry covers the path: the entry /private covers /private,
    /// /private/x and /private.html, but not /privateer.
    bool IsDisallowed(std::string_view path) const;
    const std::vector<std::string>& GetDisallows() const { return disallows; }

  private:
    std::vector<std::string> disallows;
};
