#pragma once

#include "bookmarks/bookmark_array.h"

#include <cstdint>
#include <ctime>
#include <memory>
#include <string>

/// One node of the bookmark tree: a folder (with sub-folders and items) or an item (a
/// bookmark proper, with its URL). A folder owns everything below it.
///
/// An item without URL stands for a separator line, as the browsers' bookmark files have
/// them; it has no key, so a folder may hold any number of them.
class CBookmark {
  public:
    enum class Kind { Item, Folder };
    /// The special folders browsers keep: the bookmarks toolbar and the folder of bookmarks
    /// filed nowhere else ("Other Bookmarks"). At most one of each sits in the root.
    enum class Role { None, Toolbar, Unfiled };

    CBookmark(CBookmark* parent, Kind kind);
    /// A folder.
    CBookmark(CBookmark* parent, const std::string& folderName);
    /// An item.
    CBookmark(CBookmark* parent, const std::string& name, const std::string& url);
    ~CBookmark();
    CBookmark(const CBookmark&) = delete;
    CBookmark& operator=(const CBookmark&) = delete;

    bool IsFolder() const { return isFolder; }
    bool IsSeparator() const { return !isFolder && url.empty(); }
    CBookmark* Parent() const { return parent; }
    const std::string& Name() const { return name; }
    const std::string& Url() const { return url; }
    const std::string& Note() const { return note; }
    /// The name of a folder, the URL of an item.
    const std::string& Key() const { return isFolder ? name : url; }

    /// Stored trimmed; the node is mapped again in its parent under the new key.
    void SetName(const std::string& text);
    void SetUrl(const std::string& text);
    void SetNote(const std::string& text);

    /// Adds a child (folder or item) to this folder; 0 or the error number (325 duplicate
    /// key, 321 memory, 327 null node or this is no folder). On failure nothing changed and
    /// the caller still owns the node.
    int AddChild(CBookmark* node);
    /// Takes the child out (deleting it when `del`); false when it is not a child here.
    bool RemoveChild(CBookmark* node, bool del);

    /// Whether `edited` may take the values of `candidate` without clashing with a sibling;
    /// when not, `message` holds the reason (texts 311 or 313).
    static bool CheckDuplicate(const CBookmark& edited, const CBookmark& candidate,
                               std::string& message);
    /// Whether this folder holds a child of the node's kind with the node's key.
    bool HasChildWithKey(const CBookmark& node) const;
    /// The first node whose URL equals `url` (any case): this node, its items, then its
    /// sub-folders depth first.
    CBookmark* FindByUrl(const std::string& url);

    /// Whether the child has a previous (next) sibling in the order the user sees.
    bool CanMoveUp(const CBookmark& child) const;
    bool CanMoveDown(const CBookmark& child) const;
    /// Swaps the child with its previous (next) sibling in the order the user sees, whatever
    /// its kind; that sibling.
    CBookmark* MoveUp(CBookmark& child);
    CBookmark* MoveDown(CBookmark& child);
    /// Whether this node may move into `target` (see MoveTo).
    bool CanMoveTo(const CBookmark& target) const;
    /// Moves this node into `target`. When the target refuses it, the node goes back where
    /// it was, so nothing is lost.
    bool MoveTo(CBookmark& target);

    /// Appends every item below this node: deeper folders first, a folder's own items last.
    void CollectItems(std::vector<CBookmark*>& out);
    /// Deletes everything below this folder.
    void Clear();
    /// Merges the source folder into this one: missing folders and items are copied, ones
    /// already here keep their own data. False when either is no folder.
    bool MergeFrom(const CBookmark& source);
    /// A copy of the node alone (no children, not auto-added), without parent.
    std::unique_ptr<CBookmark> CopyNode() const;
    /// The number of folders from the root down to this node (the root's children: 1).
    int Depth() const;
    /// Folders and items below this one.
    size_t CountDescendants() const;

    // The history's rules.
    /// Stamps the visit date of every item below this folder whose URL matches (any case);
    /// the number stamped.
    int MarkVisited(const std::string& url, std::time_t now);
    /// Deletes auto-added items not visited for more than `idleDays` days; the number
    /// deleted.
    int RemoveIdle(int idleDays, std::time_t now);
    /// The first http or https item, not yet refreshed in this run, whose last visit lies at
    /// least `periodDays` days back; null when none.
    CBookmark* FindRefreshCandidate(int periodDays, std::time_t now);

    const CBookmarkMapArray& Folders() const { return *folders; }
    const CBookmarkMapArray& Items() const { return *items; }
    /// Sub-folders and items together, in the order the user sees them (folders and items
    /// may be interleaved). Empty for an item.
    const std::vector<CBookmark*>& Children() const { return order; }
    /// The sub-folder of the given role, null when none.
    CBookmark* FolderWithRole(Role wanted) const;

    std::time_t created = 0;
    std::time_t modified = 0;
    std::time_t visited = 0;
    bool autoAdded = false;
    Role role = Role::None; ///< folders only
    std::time_t refreshed = 0; ///< never stored
    uintptr_t treeItem = 0;    ///< the folder's row in the tree view, kept by the page

  private:
    CBookmarkMapArray* ArrayFor(const CBookmark& node) const;
    CBookmarkMapArray* SiblingArray() const;
    bool MayHold(const CBookmark& node) const;
    CBookmark* SwapInOrder(CBookmark& child, int step);
    CBookmark* MergeTargetFor(const CBookmark& sourceFolder);

    CBookmark* parent;
    bool isFolder;
    std::string name;
    std::string url;
    std::string note;
    std::unique_ptr<CBookmarkMapArray> folders;
    std::unique_ptr<CBookmarkMapArray> items;
    std::vector<CBookmark*> order; ///< not owning: both arrays' nodes in display order
};
