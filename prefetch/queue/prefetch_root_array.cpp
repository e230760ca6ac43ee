/*
 * Keeps the prefetch roots in a linked list that owns them, with two indexes beside it: one by
 * lower-case page address, one from a root's pointer to its place in the list. Inserting and
 * erasing update all three together, while a move only relinks the list node and leaves both
 * indexes as they are. The indexes hold plain pointers and iterators, so an entry has to go before
 * the root it names is deleted.
 */
#include "prefetch/queue/prefetch_root_array.h"

#include "platform/base/text.h"
#include "prefetch/queue/prefetch_root.h"
#include "prefetch/queue/prefetch_url.h"

#include <algorithm>
#include <iterator>

CPrefetchRootArray::CPrefetchRootArray() = default;
CPrefetchRootArray::~CPrefetchRootArray() {
    DeleteAll();
}

// Erase computes this key again to find the entry, so the page must outlive its root's stay in the
// list and keep its address; otherwise a stale pointer would remain in the index.
std::string CPrefetchRootArray::KeyOf(const CPrefetchRoot& root) {
    return platform::ToLowerAscii(root.page->url);
}

CPrefetchRoot* CPrefetchRootArray::FindRoot(const std::string& url) const {
    const auto [first, last] = byUrl.equal_range(platform::ToLowerAscii(url));
    if (first == last)
        return nullptr;
    if (std::next(first) == last)
        return first->second;
    // The index does not keep roots with equal keys in list order, so only a walk can tell which
    // comes first.
    for (const auto& root : roots) {
        if (platform::EqualsNoCase(root->page->url, url))
            return root.get();
    }
    return nullptr;
}

// Navigated roots enter ahead of the earlier ones, so the oldest stands at the back. An Accelerate
// Now root at the back means there are no navigated roots, and then the front is the oldest: with
// A1, A2 and A2 kept, A1 is returned.
CPrefetchRoot* CPrefetchRootArray::Oldest(const CPrefetchRoot* kept) const {
    if (!roots.empty() && !roots.back()->accelerateNow && roots.back().get() != kept)
        return roots.back().get();
    for (const auto& root : roots) {
        if (root.get() != kept)
            return root.get();
    }
    return nullptr;
}

// With A1, A2, N1, where A marks Accelerate Now, this is the place before N1: a new A root becomes
// the last of its run, a navigated one the first of its own. Without navigated roots it is the
// end.
CPrefetchRootArray::List::iterator CPrefetchRootArray::InsertPosition() {
    return std::find_if(roots.begin(), roots.end(),
                        [](const auto& root) { return !root->accelerateNow; });
}

bool CPrefetchRootArray::InsertRoot(std::unique_ptr<CPrefetchRoot> root) {
    if (!root)
        return false;
    CPrefetchRoot* raw = root.get();
    byUrl.emplace(KeyOf(*raw), raw);
    positions[raw] = roots.insert(InsertPosition(), std::move(root));
    return true;
}

CPrefetchRootArray::List::iterator CPrefetchRootArray::Locate(const CPrefetchRoot* root) {
    auto found = positions.find(root);
    return found == positions.end() ? roots.end() : found->second;
}

bool CPrefetchRootArray::Contains(const CPrefetchRoot* root) const {
    return positions.count(root) != 0;
}

CPrefetchRootArray::List::iterator CPrefetchRootArray::Erase(List::iterator it) {
    // The index entries are removed while the root is still alive, since the key is read through
    // it. Roots can share a key, so the pointer decides which entry goes.
    const auto [first, last] = byUrl.equal_range(KeyOf(**it));
    for (auto entry = first; entry != last; ++entry) {
        if (entry->second == it->get()) {
            byUrl.erase(entry);
            break;
        }
    }
    positions.erase(it->get());
    (*it)->Release();
    return roots.erase(it);
}

bool CPrefetchRootArray::Remove(const CPrefetchRoot* root) {
    auto it = Locate(root);
    if (it == roots.end())
        return false;
    Erase(it);
    return true;
}

bool CPrefetchRootArray::MoveRoot(CPrefetchRoot* root) {
    auto it = Locate(root);
    if (it == roots.end())
        return false;
    // Taken out first, so that the place is found among the others; the splice keeps the
    // element, and so its position, valid.
    List moved;
    moved.splice(moved.begin(), roots, it);
    roots.splice(InsertPosition(), moved, moved.begin());
    return true;
}

bool CPrefetchRootArray::RemoveRoot(const std::string& url, const CPrefetchRoot** removed) {
    CPrefetchRoot* root = FindRoot(url);
    if (!root)
        return false;
    if (removed)
        *removed = root;
    // FindRoot returns only listed roots, so Locate cannot yield the end here.
    Erase(Locate(root));
    return true;
}

bool CPrefetchRootArray::HasRootPage(const CPrefetchUrl* page) const {
    return std::any_of(roots.begin(), roots.end(),
                       [page](const auto& root) { return root->page == page; });
}

void CPrefetchRootArray::ClearVisited() {
    for (const auto& root : roots)
        root->visited = 0;
}

void CPrefetchRootArray::ClearComplete() {
    for (const auto& root : roots)
        root->complete = 0;
}

void CPrefetchRootArray::DeleteAll() {
    byUrl.clear();
    positions.clear();
    roots.clear();
}
