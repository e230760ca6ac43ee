#pragma once

#include <string>
#include <unordered_map>
#include <vector>

/// One link the Download Page Wizard found: a file of an FTP directory, or the target of a
/// page's anchor or image.
struct CDmWizItem {
    std::string URL;   ///< absolute
    std::string Title; ///< the anchor's text or the image's ALT text; empty for FTP files
    bool IsImage = false;
    bool Selected = false;
    std::string FileName;
};

/// The wizard's items in the order found; a URL is listed once (exact comparison).
class CDmWizItems {
  public:
    /// Appends the item unless its URL is listed; false when it was.
    bool Add(CDmWizItem item);
    void Clear();
    size_t size() const { return items_.size(); }
    bool empty() const { return items_.empty(); }
    CDmWizItem& operator[](size_t index) { return items_[index]; }
    const CDmWizItem& operator[](size_t index) const { return items_[index]; }
    auto begin() { return items_.begin(); }
    auto end() { return items_.end(); }
    auto begin() const { return items_.begin(); }
    auto end() const { return items_.end(); }

  private:
    std::vector<CDmWizItem> items_;
    std::unordered_map<std::string, size_t> byUrl_;
};

/// The extension of a URL's path as the wizard groups files by it: the text after the last
/// '.' of the file part (the query, fragment and ";" parameters left out), lower-cased;
/// three spaces when there is none.
std::string WizExtensionOfUrl(const std::string& url);
