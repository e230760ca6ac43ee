#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

/// One entry of the navigated history.
struct CTwNavigated {
    std::string url; ///< as reported; compared exactly
    std::string title;
    uint32_t hits = 1;
    uint32_t number = 0; ///< sequence number given when the entry joined the history
};

/// The navigated history: entries in order of first navigation, found by exact URL.
class CTwNavigatedArray {
  public:
    /// The size at which trimming starts.
    static constexpr size_t kTrimAt = 500;

    CTwNavigated* Find(const std::string& url) const;
    /// Appends the entry (the array owns it), gives it the next sequence number; false on
    /// memory exhaustion (the entry is then deleted).
    bool Add(std::unique_ptr<CTwNavigated> entry);
    /// A new entry with 1 hit, added; null when adding fails or the URL is there already.
    CTwNavigated* Create(const std::string& url, const std::string& title);
    /// Removes and deletes the entry; false when absent.
    bool Remove(const CTwNavigated* entry);
    /// With 500 entries or more, removes the oldest and returns true.
    bool Trim();
    void DeleteAll();

    size_t Size() const { return entries.size(); }
    CTwNavigated* At(size_t index) const { return entries[index].get(); }
    int IndexOf(const CTwNavigated* entry) const;

  private:
    std::vector<std::unique_ptr<CTwNavigated>> entries;
    std::unordered_map<std::string, CTwNavigated*> map;
    uint32_t nextNumber = 1;
};
