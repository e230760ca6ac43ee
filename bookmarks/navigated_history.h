#pragma once

#include "app/errors/error_handler.h"
#include "bookmarks/tw_navigated.h"

#include <functional>
#include <string>

/// The history behind the "Favorites" list: counts navigations, keeps titles, stores the
/// entries in the registry key "Navigated", and tells its view and the bookmark rules what
/// changed.
class CNavigatedHistory : public CErrorHandler {
  public:
    struct Listener {
        /// An entry was added or its hits changed (not called while loading).
        std::function<void(const CTwNavigated&)> changed;
        /// An entry's title changed.
        std::function<void(const CTwNavigated&)> titled;
        /// An entry is about to be removed (trimming).
        std::function<void(const CTwNavigated&)> removing;
        /// An entry was added while loading.
        std::function<void(const CTwNavigated&)> loaded;
    };

    void SetListener(Listener listener) { this->listener = std::move(listener); }

    /// One more navigation to the URL: hits grow, or a new entry is made (and the oldest
    /// entries trimmed to stay below 500).
    void OnNavigated(const std::string& url, const std::string& title);
    /// The page's title, when the URL has an entry.
    void OnTitle(const std::string& url, const std::string& title);
    bool Remove(const CTwNavigated* entry) { return entries.Remove(entry); }

    /// Reads the stored entries (any number of them); false with the registry's error text.
    bool Load();
    /// Writes every entry when `saveEntries`, then "count" (0 when not saving).
    bool Save(bool saveEntries);

    /// Parses a stored value "hits;URL;title;"; false when it has fewer than three fields.
    static bool ParseValue(const std::string& value, CTwNavigated& entry);
    static std::string FormatValue(const CTwNavigated& entry);
    /// The sort order of the list: column 0 number, 1 hits, 2 URL, 3 title (both without
    /// regard to case); negative, zero or positive.
    static int Compare(const CTwNavigated& a, const CTwNavigated& b, int column);

    const CTwNavigatedArray& Entries() const { return entries; }

  private:
    CTwNavigatedArray entries;
    Listener listener;
};
