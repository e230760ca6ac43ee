#include "prefetch/queue/prefetch_root_array.h"

#include "platform/base/text.h"
#include "prefetch/queue/prefetch_root.h"
#include "prefetch/queue/prefetch_url.h"

#include <algorithm>

CPrefetchRootArray::CPrefetchRootArray() = default;
CPrefetchRootArray::~CPrefetchRootArray() {
    DeleteAll();
}

CPrefetchRoot* CPrefetchRootArray::FindRoot(const std::string& url) const {
    for (const auto& root : roots) {
        if (platform::EqualsNoCase(root->page->url, url))
            return root.get();
    }
    return nullptr;
}

CPrefetchRootArray::List::iterator CPrefetchRootArray::InsertPosition() {
    return std::find_if(roots.begin(), roots.end(),
                        [](const auto& root) { return !root->accelerateNow; });
}

bool CPrefetchRootArray::InsertRoot(std::unique_ptr<CPrefetchRoot> root) {
    if (!root)
        return false;
    roots.insert(InsertPosition(), std::move(root));
    return true;
}

CPrefetchRootArray::List::iterator CPrefetchRootArray::Locate(const CPrefetchRoot* root) {
    return std::find_if(roots.begin(), roots.end(),
                        [root](const auto& entry) { return entry.get() == root; });
}

bool CPrefetchRootArray::Contains(const CPrefetchRoot* root) const {
    return std::any_of(roots.begin(), roots.end(),
                       [root](const auto& entry) { return entry.get() == root; });
}

bool CPrefetchRootArray::Remove(const CPrefetchRoot* root) {
    auto it = Locate(root);
    if (it == roots.end())
        return false;
    (*it)->Release();
    roots.erase(it);
    return true;
}

bool CPrefetchRootArray::MoveRoot(CPrefetchRoot* root) {
    auto it = Locate(root);
    if (it == roots.end())
        return false;
    std::unique_ptr<CPrefetchRoot> moved = std::move(*it);
    roots.erase(it);
    roots.insert(InsertPosition(), std::move(moved));
    return true;
}

bool CPrefetchRootArray::RemoveRoot(const std::string& url, const CPrefetchRoot** removed) {
    auto it = std::find_if(roots.begin(), roots.end(), [&url](const auto& root) {
        return platform::EqualsNoCase(root->page->url, url);
    });
    if (it == roots.end())
        return false;
    if (removed)
        *removed = it->get();
    (*it)->Release();
    roots.erase(it);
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
    roots.clear();
}
