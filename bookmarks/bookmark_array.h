#pragma once

#include <cstddef>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

class CBookmark;

/// An ordered array of bookmark nodes that owns them.
class CBookmarkArray {
  public:
    CBookmarkArray() = default;
    virtual ~CBookmarkArray();
    CBookmarkArray(const CBookmarkArray&) = delete;
    CBookmarkArray& operator=(const CBookmarkArray&) = delete;

    /// Deletes every node and empties the array.
    virtual void DeleteAll();
    /// Appends the node (the array owns it from then on); 0, or 321 without memory.
    virtual int Add(CBookmark* node);
    /// Takes the node out, keeping the order of the others, and deletes it when `del` is set;
    /// whether the node was there.
    virtual bool Remove(CBookmark* node, bool del);

    /// The position of the node, -1 when absent.
    int IndexOf(const CBookmark* node) const;
    /// Whether the node is in the array.
    virtual bool Contains(const CBookmark* node) const { return IndexOf(node) >= 0; }
    bool SwapWithPrevious(CBookmark* node);
    bool SwapWithNext(CBookmark* node);
    bool HasPrevious(const CBookmark* node) const;
    bool HasNext(const CBookmark* node) const;

    size_t Size() const { return nodes.size(); }
    bool Empty() const { return nodes.empty(); }
    CBookmark* At(size_t index) const { return nodes[index]; }
    auto begin() const { return nodes.begin(); }
    auto end() const { return nodes.end(); }
    /// Hands the nodes over without deleting them (the array is empty afterwards).
    virtual std::vector<CBookmark*> Release();

    /// How many nodes the linear searches of every array have looked at (a count for tests
    /// that a read does not search once per node).
    static size_t NodesSearched() { return searched; }

  protected:
    std::vector<CBookmark*> nodes;

  private:
    static inline thread_local size_t searched = 0;
};

/// The sub-folders or the items of one folder: the array plus a map from the lower-cased
/// key (a folder's name, an item's URL) to the node, so that no two siblings of one kind
/// share a key.
class CBookmarkMapArray : public CBookmarkArray {
  public:
    void DeleteAll() override;
    /// 325 when the node's key is set and already mapped; otherwise as the base.
    int Add(CBookmark* node) override;
    bool Remove(CBookmark* node, bool del) override;
    bool Contains(const CBookmark* node) const override { return members.count(node) != 0; }
    std::vector<CBookmark*> Release() override;

    /// Maps the node under its new key (it must be in the array); the old key goes.
    void ReKey(CBookmark* node, const std::string& oldKey, const std::string& newKey);
    /// The node mapped under the key (any letter case), null when none.
    CBookmark* Find(const std::string& key) const;

  private:
    std::unordered_map<std::string, CBookmark*> map;
    /// Every node of the array, so that re-keying one (done for each node a file read
    /// names) does not search the array.
    std::unordered_set<const CBookmark*> members;
};
