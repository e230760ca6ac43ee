#pragma once

#include <cstdint>
#include <string>
#include <vector>

/// One alternative URL of a task (a mirror of the same file) with the result of its last
/// best-site test. The results live in memory only.
struct CDmTaskUrl {
    std::string URL;
    bool Failed = true; ///< true until the URL has been tested successfully
    bool ResumeSupported = false;
    uint32_t Speed = 0;          ///< bytes per second
    uint32_t ConnectSeconds = 0; ///< seconds to open the session and the connection
};

/// A task's alternative URLs in insertion order; no URL is listed twice (compared without
/// regard to case).
class CDmTaskUrlArray {
  public:
    /// Appends a new entry unless the URL is listed; the entry, or null.
    CDmTaskUrl* Add(const std::string& url);
    void Remove(size_t index);
    void RemoveUrl(const std::string& url);
    CDmTaskUrl* Find(const std::string& url);
    /// The index of the entry listing `url`, or -1.
    int IndexOf(const std::string& url) const;
    void Clear() { items.clear(); }
    /// A copy of `other`, test results included.
    void CopyFrom(const CDmTaskUrlArray& other) { items = other.items; }

    /// The entry's mark, 0 to 2.5: speed (full point from 5000 bytes per second), resume
    /// support and connection time; 0 when the test failed.
    static double Mark(const CDmTaskUrl& entry);
    static void SetResult(CDmTaskUrl& entry, bool resume, uint32_t speed, uint32_t seconds);
    static void SetFailed(CDmTaskUrl& entry);
    /// The index of the entry with the highest mark; among equal marks the faster wins and
    /// full ties keep the earlier one; a list where every test failed gives 0. -1 when the
    /// list is empty.
    int BestIndex() const;

    /// The URLs alone, in order (what is stored).
    std::vector<std::string> Urls() const;
    /// Replaces the list by these URLs (duplicates dropped), untested.
    void SetUrls(const std::vector<std::string>& urls);

    size_t size() const { return items.size(); }
    bool empty() const { return items.empty(); }
    CDmTaskUrl& operator[](size_t index) { return items[index]; }
    const CDmTaskUrl& operator[](size_t index) const { return items[index]; }
    auto begin() const { return items.begin(); }
    auto end() const { return items.end(); }

  private:
    std::vector<CDmTaskUrl> items;
};

/// Whether the text is a URL a task can be given as a mirror: it parses and its service is
/// HTTP, HTTPS or FTP. `why` receives the reason when it is not.
bool IsAcceptableMirrorUrl(const std::string& url, std::string* why = nullptr);
