#pragma once

#include <cstddef>
#include <list>
#include <memory>
#include <string>
#include <unordered_map>

class CPrefetchRoot;
class CPrefetchUrl;

/// The ordered roots of a prefetcher, which it owns: the Accelerate Now roots first (oldest
/// first), then the navigated pages, most recent first.
class CPrefetchRootArray {
  public:
    using List = std::list<std::unique_ptr<CPrefetchRoot>>;

    CPrefetchRootArray();
    ~CPrefetchRootArray();
    CPrefetchRootArray(const CPrefetchRootArray&) = delete;
    CPrefetchRootArray& operator=(const CPrefetchRootArray&) = delete;

    /// The first root whose page URL equals `url` without regard to case; null when none.
    /// A look-up in an index, not a walk over the roots.
    CPrefetchRoot* FindRoot(const std::string& url) const;
    /// The root that would leave first to make room: the oldest navigated root, else the
    /// oldest Accelerate Now root; never `kept`. Null when there is no other root.
    CPrefetchRoot* Oldest(const CPrefetchRoot* kept) const;
    /// Takes the root over and puts it behind the run of Accelerate Now roots.
    bool InsertRoot(std::unique_ptr<CPrefetchRoot> root);
    /// Moves a root of the list to where InsertRoot would put it; false when not listed.
    bool MoveRoot(CPrefetchRoot* root);
    /// Unlinks and deletes the root of this page URL (case ignored); `removed` gets its
    /// former address, for the caller's notification only.
    bool RemoveRoot(const std::string& url, const CPrefetchRoot** removed = nullptr);
    /// Unlinks and deletes this very root; false when it is not listed.
    bool Remove(const CPrefetchRoot* root);
    bool Contains(const CPrefetchRoot* root) const;
    bool HasRootPage(const CPrefetchUrl* page) const;
    void ClearVisited();
    void ClearComplete();
    void DeleteAll();

    size_t GetCount() const { return roots.size(); }
    bool IsEmpty() const { return roots.empty(); }
    List::const_iterator begin() const { return roots.begin(); }
    List::const_iterator end() const { return roots.end(); }

  private:
    List::iterator InsertPosition();
    List::iterator Locate(const CPrefetchRoot* root);
    List::iterator Erase(List::iterator it);
    static std::string KeyOf(const CPrefetchRoot& root);

    List roots;
    /// The roots by their page URL in lower case; a URL with several roots falls back to a
    /// walk, which keeps the first one found in order.
    std::unordered_multimap<std::string, CPrefetchRoot*> byUrl;
    /// Where each root stands in the list (a list's positions outlive other changes).
    std::unordered_map<const CPrefetchRoot*, List::iterator> positions;
};
