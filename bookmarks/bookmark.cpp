/*
 * Builds and edits a tree of bookmarks in which each folder keeps its children three ways:
 * sub-folders and items in two owning arrays indexed by key, and both kinds together in a
 * non-owning display order. AddChild and RemoveChild change array and order together, and moving,
 * merging and expiry go through them. Renaming a folder or changing an item's URL re-keys the node
 * in its parent's array, so that lookups and duplicate checks keep matching. Searches, counts and
 * the visit rules descend through the folder arrays, while merging follows the source's display
 * order.
 */
#include "bookmarks/bookmark.h"

#include "bookmarks/bookmark_errors.h"
#include "platform/base/clock.h"
#include "platform/base/text.h"
#include "resources/string_table.h"

#include <algorithm>
#include <new>

namespace {

std::string Trimmed(const std::string& text) {
    return std::string(platform::TrimSpaces(text));
}

} // namespace

// Only records the parent; the node becomes a child, owned by the folder, when AddChild is called.
// An item gets no arrays, so its two pointers stay null and code that follows them has to test
// isFolder first.
CBookmark::CBookmark(CBookmark* parent, Kind kind)
    : parent(parent), isFolder(kind == Kind::Folder) {
    created = modified = visited = platform::Now();
    if (isFolder) {
        folders = std::make_unique<CBookmarkMapArray>();
        items = std::make_unique<CBookmarkMapArray>();
    }
}

CBookmark::CBookmark(CBookmark* parent, const std::string& folderName)
    : CBookmark(parent, Kind::Folder) {
    name = Trimmed(folderName);
}

CBookmark::CBookmark(CBookmark* parent, const std::string& name, const std::string& url)
    : CBookmark(parent, Kind::Item) {
    this->name = Trimmed(name);
    this->url = Trimmed(url);
}

CBookmark::~CBookmark() {
    // Deep trees are taken apart level by level here rather than by recursion through
    // the arrays' destructors alone; both end the same way.
    if (isFolder)
        Clear();
}

// Picks the array by the kind of the node passed in, not of this one; null when this is an item.
CBookmarkMapArray* CBookmark::ArrayFor(const CBookmark& node) const {
    if (!isFolder)
        return nullptr;
    return node.isFolder ? folders.get() : items.get();
}

CBookmarkMapArray* CBookmark::SiblingArray() const {
    return parent ? parent->ArrayFor(*this) : nullptr;
}

// The old name is kept because the array still has the node mapped under it. An item's name is not
// its key, so renaming an item touches no array; SetUrl is the mirror case.
void CBookmark::SetName(const std::string& text) {
    const std::string old = name;
    name = Trimmed(text);
    if (CBookmarkMapArray* siblings = isFolder ? SiblingArray() : nullptr)
        siblings->ReKey(this, old, name);
}

void CBookmark::SetUrl(const std::string& text) {
    const std::string old = url;
    url = Trimmed(text);
    if (CBookmarkMapArray* siblings = isFolder ? nullptr : SiblingArray())
        siblings->ReKey(this, old, url);
}

void CBookmark::SetNote(const std::string& text) {
    // Lines are separated by CR LF; a lone CR or LF becomes one, so that the note reads back
    // from the file as it was written.
    std::string lines;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' || text[i] == '\n') {
            lines += "\r\n";
            // CR LF counts as one break: its LF is skipped here. So "a\rb\r\nc\n\nd" becomes four
            // breaks, the last two keeping the blank line between c and d.
            if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
            continue;
        }
        lines += text[i];
    }
    note = Trimmed(lines);
}

int CBookmark::AddChild(CBookmark* node) {
    if (node == nullptr || !isFolder || node == this)
        return bookmark_error::kInternal;
    // The array goes first because it is the one that refuses a duplicate key; nothing has to be
    // undone then.
    const int result = ArrayFor(*node)->Add(node);
    if (result != bookmark_error::kOk)
        return result;
    try {
        order.push_back(node);
    } catch (const std::bad_alloc&) {
        ArrayFor(*node)->Remove(node, false);
        return bookmark_error::kNoMemory;
    }
    // Set last, so that a refused node keeps the parent it had.
    node->parent = this;
    return result;
}

bool CBookmark::RemoveChild(CBookmark* node, bool del) {
    if (!isFolder || node == nullptr)
        return false;
    // The pointer is looked up in the order before the node is read, so one that is no child here
    // is turned away without being dereferenced.
    const auto at = std::find(order.begin(), order.end(), node);
    if (at == order.end() || !ArrayFor(*node)->Remove(node, del))
        return false;
    // With del the node is already destroyed at this point; erasing by position needs only the
    // iterator, not the node.
    order.erase(at);
    return true;
}

// Looks among the siblings of the edited node's kind, but under the candidate's key, so both have
// to be of the same kind. Finding the edited node itself is no clash: "News" may become "news".
bool CBookmark::CheckDuplicate(const CBookmark& edited, const CBookmark& candidate,
                               std::string& message) {
    if (edited.parent == nullptr)
        return true;
    message = resources::LoadString(edited.isFolder ? 311 : 313);
    const CBookmark* found = edited.parent->ArrayFor(edited)->Find(candidate.Key());
    if (found == nullptr || found == &edited) {
        if (found == nullptr)
            message.clear();
        return true;
    }
    return false;
}

// A node with an empty key, such as a separator, never clashes.
bool CBookmark::HasChildWithKey(const CBookmark& node) const {
    return isFolder && !node.Key().empty() && ArrayFor(node)->Find(node.Key()) != nullptr;
}

CBookmark* CBookmark::FindByUrl(const std::string& text) {
    if (!url.empty() && platform::EqualsNoCase(url, text))
        return this;
    if (!isFolder)
        return nullptr;
    if (CBookmark* item = items->Find(text))
        return item;
    for (CBookmark* folder : *folders) {
        if (CBookmark* found = folder->FindByUrl(text))
            return found;
    }
    return nullptr;
}

bool CBookmark::CanMoveUp(const CBookmark& child) const {
    return isFolder && !order.empty() && order.front() != &child &&
           std::find(order.begin(), order.end(), &child) != order.end();
}

bool CBookmark::CanMoveDown(const CBookmark& child) const {
    return isFolder && !order.empty() && order.back() != &child &&
           std::find(order.begin(), order.end(), &child) != order.end();
}

// Needs a child that has a neighbour in that direction, which MoveUp and MoveDown check first;
// otherwise the iterator would leave the vector. With the order folder F, items A, B, moving B up
// swaps it with A in the order and in the item array, while moving A up passes F in the order
// alone, as the items still read A, B.
CBookmark* CBookmark::SwapInOrder(CBookmark& child, int step) {
    const auto at = std::find(order.begin(), order.end(), &child);
    const auto other = at + step;
    CBookmark* neighbour = *other;
    std::iter_swap(at, other);
    // The arrays of each kind keep the display order of their own nodes.
    if (neighbour->isFolder == child.isFolder) {
        CBookmarkMapArray* array = ArrayFor(child);
        if (step < 0)
            array->SwapWithPrevious(&child);
        else
            array->SwapWithNext(&child);
    }
    return neighbour;
}

CBookmark* CBookmark::MoveUp(CBookmark& child) {
    return CanMoveUp(child) ? SwapInOrder(child, -1) : nullptr;
}

CBookmark* CBookmark::MoveDown(CBookmark& child) {
    return CanMoveDown(child) ? SwapInOrder(child, 1) : nullptr;
}

// A node that is already a child here is refused too, so moving to the present parent does not
// count as a move.
bool CBookmark::MayHold(const CBookmark& node) const {
    return &node != this && node.parent != this && !HasChildWithKey(node);
}

bool CBookmark::CanMoveTo(const CBookmark& target) const {
    if (!target.isFolder || !target.MayHold(*this))
        return false;
    if (!isFolder)
        return true;
    // A folder may not go into its own subtree, nor where a folder of the same name as
    // any folder inside it already lies.
    for (const CBookmark* ancestor = &target; ancestor; ancestor = ancestor->parent) {
        if (ancestor == this)
            return false;
    }
    for (const CBookmark* folder : *folders) {
        if (!folder->CanMoveTo(target))
            return false;
    }
    return true;
}

// Does not consult CanMoveTo: AddChild refuses a folder only as its own direct child, so the
// caller has to rule out a target deeper in the node's own subtree, which would close a loop.
bool CBookmark::MoveTo(CBookmark& target) {
    CBookmark* old = parent;
    // A node without a parent, or one never added to it, has no place to go back to and is simply
    // added.
    if (old == nullptr || !old->RemoveChild(this, false))
        return target.AddChild(this) == bookmark_error::kOk;
    if (target.AddChild(this) == bookmark_error::kOk)
        return true;
    // The target refused it after all (memory): back into the old folder, at the end.
    if (old->AddChild(this) != bookmark_error::kOk) {
        old->ArrayFor(*this)->CBookmarkArray::Add(this);
        old->order.push_back(this);
    }
    parent = old;
    return false;
}

// Appends without clearing the vector. The pointers stay owned by the tree and are valid only
// until their items are deleted.
void CBookmark::CollectItems(std::vector<CBookmark*>& out) {
    if (!isFolder)
        return;
    for (CBookmark* folder : *folders)
        folder->CollectItems(out);
    for (CBookmark* item : *items)
        out.push_back(item);
}

void CBookmark::Clear() {
    if (!isFolder)
        return;
    // Iterative, so that a very deep tree cannot exhaust the stack: every folder below is
    // emptied into a flat list before anything is deleted.
    std::vector<CBookmark*> pending = folders->Release();
    for (CBookmark* item : items->Release())
        delete item;
    folders->DeleteAll();
    items->DeleteAll();
    order.clear();
    while (!pending.empty()) {
        CBookmark* folder = pending.back();
        pending.pop_back();
        // Sub-folders move to the pending list before their parent is deleted, so the destructor's
        // own call of Clear finds an empty folder and goes no deeper. In a chain of 1000 nested
        // folders the list holds one folder at a time.
        for (CBookmark* sub : folder->folders->Release())
            pending.push_back(sub);
        folder->folders->DeleteAll();
        folder->items->DeleteAll();
        folder->order.clear();
        delete folder;
    }
}

// The strings are copied as they are, being trimmed already. The refresh stamp and the tree row
// stay at their defaults, since they belong to the original node.
std::unique_ptr<CBookmark> CBookmark::CopyNode() const {
    auto copy = std::make_unique<CBookmark>(nullptr, isFolder ? Kind::Folder : Kind::Item);
    copy->name = name;
    copy->url = url;
    copy->note = note;
    copy->created = created;
    copy->modified = modified;
    copy->visited = visited;
    copy->role = role;
    return copy;
}

// None is refused because ordinary folders all carry it; asking for it would return an arbitrary
// one.
CBookmark* CBookmark::FolderWithRole(Role wanted) const {
    if (!isFolder || wanted == Role::None)
        return nullptr;
    for (CBookmark* folder : *folders) {
        if (folder->role == wanted)
            return folder;
    }
    return nullptr;
}

/// The folder here that a source folder merges into: the one of the same role (a toolbar
/// is the toolbar whatever each browser calls it), else the one of the same name.
CBookmark* CBookmark::MergeTargetFor(const CBookmark& sourceFolder) {
    if (CBookmark* same = FolderWithRole(sourceFolder.role))
        return same;
    CBookmark* named = folders->Find(sourceFolder.name);
    // Only a folder directly in the root takes over the source's role, and only if it has none,
    // which keeps the special folders out of deeper levels.
    if (named != nullptr && named->role == Role::None && parent == nullptr)
        named->role = sourceFolder.role;
    return named;
}

bool CBookmark::MergeFrom(const CBookmark& source) {
    if (!isFolder || !source.isFolder)
        return false;
    // Separators come along only into a folder that has none yet, so that merging the
    // same file twice does not add them again.
    bool hadSeparator = false;
    // Settled before the loop, so that the separators copied below do not stop the source's later
    // ones.
    for (const CBookmark* item : *items)
        hadSeparator = hadSeparator || item->IsSeparator();
    // In the source's order, so that a new folder gets its content in the order it had.
    for (const CBookmark* node : source.order) {
        if (node->isFolder) {
            CBookmark* mine = MergeTargetFor(*node);
            if (mine == nullptr) {
                std::unique_ptr<CBookmark> copy = node->CopyNode();
                if (parent != nullptr || FolderWithRole(copy->role) != nullptr)
                    copy->role = Role::None;
                // On refusal the unique_ptr still owns the copy and frees it, and the source
                // folder is skipped with its content; release follows only once this folder owns
                // the node.
                if (AddChild(copy.get()) != bookmark_error::kOk)
                    continue;
                mine = copy.release();
            }
            mine->MergeFrom(*node);
            continue;
        }
        // Items match by URL alone, so one already here keeps its own name and note, and a URL met
        // twice is added once.
        if (node->IsSeparator() ? hadSeparator : items->Find(node->url) != nullptr)
            continue;
        std::unique_ptr<CBookmark> copy = node->CopyNode();
        if (AddChild(copy.get()) == bookmark_error::kOk)
            copy.release();
    }
    return true;
}

int CBookmark::Depth() const {
    int depth = 0;
    for (const CBookmark* node = parent; node; node = node->parent)
        ++depth;
    return depth;
}

size_t CBookmark::CountDescendants() const {
    if (!isFolder)
        return 0;
    size_t count = items->Size() + folders->Size();
    for (const CBookmark* folder : *folders)
        count += folder->CountDescendants();
    return count;
}

// Keys are unique within a folder, so at most one item per folder is stamped; the same URL in
// three folders gives 3.
int CBookmark::MarkVisited(const std::string& text, std::time_t now) {
    if (!isFolder)
        return 0;
    int stamped = 0;
    for (CBookmark* folder : *folders)
        stamped += folder->MarkVisited(text, now);
    if (CBookmark* item = items->Find(text)) {
        item->visited = now;
        ++stamped;
    }
    return stamped;
}

int CBookmark::RemoveIdle(int idleDays, std::time_t now) {
    if (!isFolder)
        return 0;
    int removed = 0;
    for (CBookmark* folder : *folders)
        removed += folder->RemoveIdle(idleDays, now);
    std::vector<CBookmark*> idle;
    for (CBookmark* item : *items) {
        // The division drops part days: with idleDays 30, an item last visited 30 days and 23
        // hours ago gives 30 and stays, and it goes once 31 full days have passed.
        if (item->autoAdded && (now - item->visited) / 86400 > idleDays)
            idle.push_back(item);
    }
    // Deleted in a second pass, because RemoveChild alters the array that the loop above walks.
    for (CBookmark* item : idle)
        removed += RemoveChild(item, true) ? 1 : 0;
    return removed;
}

// Stamps nothing itself: until the caller sets the item's refreshed or visited time, the next call
// can return the same item. At exactly periodDays full days an item already qualifies, unlike in
// RemoveIdle.
CBookmark* CBookmark::FindRefreshCandidate(int periodDays, std::time_t now) {
    std::vector<CBookmark*> all;
    CollectItems(all);
    for (CBookmark* item : all) {
        const bool web = platform::StartsWithNoCase(item->url, "http://") ||
                         platform::StartsWithNoCase(item->url, "https://");
        if (web && item->refreshed == 0 && (now - item->visited) / 86400 >= periodDays)
            return item;
    }
    return nullptr;
}
