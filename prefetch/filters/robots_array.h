#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

class CRobotsTxt;

/// The robots.txt rules met during the run, by host name. Owns them.
class CRobotsArray {
  public:
    CRobotsArray();
    ~CRobotsArray();
    CRobotsArray(const CRobotsArray&) = delete;
    CRobotsArray& operator=(const CRobotsArray&) = delete;

    /// Null when the host has no rules.
    const CRobotsTxt* Lookup(const std::string& host) const;
    /// Parses and stores the rules of a host that has none yet; false when it had some.
    bool Add(const std::string& host, std::string_view text);
    size_t GetCount() const { return entries.size(); }

  private:
    std::unordered_map<std::string, std::unique_ptr<CRobotsTxt>> entries;
};
