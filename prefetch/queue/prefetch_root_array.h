#pragma once

#include <cstddef>
#include <list>
#include <memory>
#include <string>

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
    CPrefetchRoot* FindRoot(const std::string& url) const;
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

    List roots;
};
