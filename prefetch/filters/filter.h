#pragma once

#include "app/errors/error_handler.h"
#include "prefetch/filters/bad_servers.h"
#include "prefetch/filters/robots_array.h"

#include <string>
#include <string_view>

/// Decides whether a URL may be prefetched at all: no query, an allowed extension, no path
/// that names an action with a side effect (log out, delete), no server that recently
/// refused connections, none the user excluded, and for pages the server's robots.txt. One
/// filter serves every prefetcher of the program.
class CFilter : public CErrorHandler {
  public:
    bool IsBlocked(const std::string& url, bool isPage);
    /// The same verdict without the bad-server rule, whose block runs out with time: what
    /// stays true of the URL until a setting changes.
    bool IsBlockedByRules(const std::string& url, bool isPage) const;
    /// The bad-server rule alone: the URL's host failed recently (or too often).
    bool IsServerBad(const std::string& url);
    /// Records the URL's host as failing (unreachable) or as working.
    void ReportServer(const std::string& url, bool unreachable);
    bool HasRobots(const std::string& host) const { return robots.Lookup(host) != nullptr; }
    /// The first robots.txt of a host wins for the run; false when it already had rules.
    bool AddRobots(const std::string& host, std::string_view text) {
        return robots.Add(host, text);
    }

  private:
    CBadServers badServers;
    CRobotsArray robots;
};

/// The program-wide filter, null until the main dialog has created it.
CFilter* GetTheFilter();
void SetTheFilter(CFilter* filter);
