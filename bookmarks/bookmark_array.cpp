/*
 * Holds the child nodes of a folder in order and owns them: destroying or emptying the array
 * deletes them, while Release and Remove without del hand them back to the caller. The map variant
 * adds an index by lower-cased key and a set of members, and each of its changes has to keep these
 * in step with the node list. It refuses a second node with the same key.
 */
#include "bookmarks/bookmark_array.h"

#include "bookmarks/bookmark.h"
#include "bookmarks/bookmark_errors.h"
#include "platform/base/text.h"

#include <algorithm>
#include <new>

CBookmarkArray::~CBookmarkArray() {
    for (CBookmark* node : nodes)
        delete node;
}

// The list is emptied before the first delete, so the array holds no dying node while destructors
// run.
void CBookmarkArray::DeleteAll() {
    std::vector<CBookmark*> gone;
    gone.swap(nodes);
    for (CBookmark* node : gone)
        delete node;
}

int CBookmarkArray::Add(CBookmark* node) {
    try {
        nodes.push_back(node);
    } catch (const std::bad_alloc&) {
        return bookmark_error::kNoMemory;
    }
    return bookmark_error::kOk;
}

bool CBookmarkArray::Remove(CBookmark* node, bool del) {
    auto it = std::find(nodes.begin(), nodes.end(), node);
    if (it == nodes.end())
        return false;
    nodes.erase(it);
    if (del)
        delete node;
    return true;
}

// Also adds the number of nodes compared to the searched counter: 3 when the node is found at
// index 2, 5 when it is missing from five.
int CBookmarkArray::IndexOf(const CBookmark* node) const {
    auto it = std::find(nodes.begin(), nodes.end(), node);
    searched += static_cast<size_t>(it - nodes.begin()) + (it == nodes.end() ? 0 : 1);
    return it == nodes.end() ? -1 : static_cast<int>(it - nodes.begin());
}

bool CBookmarkArray::SwapWithPrevious(CBookmark* node) {
    if (!HasPrevious(node))
        return false;
    const size_t i = static_cast<size_t>(IndexOf(node));
    std::swap(nodes[i], nodes[i - 1]);
    return true;
}

bool CBookmarkArray::SwapWithNext(CBookmark* node) {
    if (!HasNext(node))
        return false;
    const size_t i = static_cast<size_t>(IndexOf(node));
    std::swap(nodes[i], nodes[i + 1]);
    return true;
}

// An index above 0 rules out both the first node and a missing one (-1), so the swap can use i -
// 1.
bool CBookmarkArray::HasPrevious(const CBookmark* node) const {
    return nodes.size() >= 2 && IndexOf(node) > 0;
}

bool CBookmarkArray::HasNext(const CBookmark* node) const {
    const int i = IndexOf(node);
    return nodes.size() >= 2 && i >= 0 && static_cast<size_t>(i) + 1 < nodes.size();
}

std::vector<CBookmark*> CBookmarkArray::Release() {
    std::vector<CBookmark*> out;
    out.swap(nodes);
    return out;
}

void CBookmarkMapArray::DeleteAll() {
    // The index goes first, so it never refers to deleted nodes.
    map.clear();
    members.clear();
    CBookmarkArray::DeleteAll();
}

int CBookmarkMapArray::Add(CBookmark* node) {
    const std::string key = platform::ToLowerAscii(node->Key());
    // Nodes with an empty key are kept in the list but not in the map, so there can be several and
    // Find never returns them.
    if (!key.empty() && map.count(key) != 0)
        return bookmark_error::kDuplicate;
    const int result = CBookmarkArray::Add(node);
    if (result != bookmark_error::kOk)
        return result;
    try {
        members.insert(node);
        if (!key.empty())
            map.emplace(key, node);
    } catch (const std::bad_alloc&) {
        // Undoes both earlier steps; the node was appended last, so pop_back removes just that
        // one.
        members.erase(node);
        nodes.pop_back();
        return bookmark_error::kNoMemory;
    }
    return bookmark_error::kOk;
}

bool CBookmarkMapArray::Remove(CBookmark* node, bool del) {
    // Looks under the node's present key, which is why a key change has to go through ReKey. The
    // entry is erased only if it is this node's, as another may hold the same key.
    auto it = map.find(platform::ToLowerAscii(node->Key()));
    if (it != map.end() && it->second == node)
        map.erase(it);
    members.erase(node);
    // Comes last because with del it destroys the node, whose key was needed above.
    return CBookmarkArray::Remove(node, del);
}

std::vector<CBookmark*> CBookmarkMapArray::Release() {
    map.clear();
    members.clear();
    return CBookmarkArray::Release();
}

// Called after the node has taken its new key, so the old one must be passed in. An empty new key
// leaves the node listed but unmapped.
void CBookmarkMapArray::ReKey(CBookmark* node, const std::string& oldKey,
                              const std::string& newKey) {
    if (!Contains(node))
        return;
    auto it = map.find(platform::ToLowerAscii(oldKey));
    if (it != map.end() && it->second == node)
        map.erase(it);
    const std::string key = platform::ToLowerAscii(newKey);
    if (!key.empty())
        map[key] = node;
}

CBookmark* CBookmarkMapArray::Find(const std::string& key) const {
    auto it = map.find(platform::ToLowerAscii(key));
    return it == map.end() ? nullptr : it->second;
}
