/*
 * Shows the prefetch roots as a tree that is filled on demand and tolerates URLs disappearing
 * underneath it. Expanding an item closes its siblings and builds its children from the live URL;
 * collapsing it throws them away and leaves an empty image group as a placeholder. Stored
 * addresses are only compared or looked up, and data is read from the object that the lookup
 * returns. Load events refill the item expanded last and refresh the icons of the other items that
 * show the URL.
 */
#include "prefetch/page/queue_tree.h"

#include "prefetch/page/live_prefetchers.h"
#include "prefetch/queue/prefetch_root.h"
#include "prefetch/queue/prefetch_url.h"
#include "prefetch/prefetcher.h"
#include "resources/string_table.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QPainter>
#include <QScopedValueRollback>

namespace {

constexpr unsigned kImagesText = 351; // "images"

const CQueueNode& TopOf(const CQueueNode& node) {
    const CQueueNode* n = &node;
    while (n->kind != CQueueNode::Kind::Root && n->parent != nullptr)
        n = n->parent;
    return *n;
}

/// Page levels between the root and the item (the root is level 0; groups do not count).
int LevelOf(const CQueueNode& node) {
    // A link of a link of the root gives 2, and so does the image group below it.
    int level = 0;
    for (const CQueueNode* n = &node; n != nullptr && n->kind != CQueueNode::Kind::Root;
         n = n->parent)
        if (n->kind == CQueueNode::Kind::Url)
            ++level;
    return level;
}

QString TitleOf(const CPrefetchUrl& url) {
    return QString::fromStdString(url.title);
}

} // namespace

CQueueTree::CQueueTree(QWidget* parent)
    : QTreeView(parent), model_(new CQueueModel(this)),
      imagesText_(QString::fromStdString(resources::LoadString(kImagesText))) {
    setModel(model_);
    setHeaderHidden(true);
    setUniformRowHeights(true);
    // Matches the size at which the queue icons are drawn.
    setIconSize(QSize(16, 15));
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setContextMenuPolicy(Qt::CustomContextMenu);
    // The column grows with its longest text and is not stretched, so long URLs can be scrolled to
    // instead of being cut off.
    header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    header()->setStretchLastSection(false);
    connect(this, &QTreeView::expanded, this, &CQueueTree::OnExpanded);
    connect(this, &QTreeView::collapsed, this, &CQueueTree::OnCollapsed);
}

CQueueTree::~CQueueTree() = default;

const CPrefetchUrl* CQueueTree::LiveUrl(const CQueueNode& node) const {
    switch (node.kind) {
    case CQueueNode::Kind::Images:
        return nullptr;
    case CQueueNode::Kind::Root: {
        const CPrefetchRoot* root = FindLiveRoot(node.root);
        return root != nullptr ? root->page : nullptr;
    }
    case CQueueNode::Kind::Url:
        break;
    }
    // The owner must be known to be alive before its map is used.
    if (!IsLivePrefetcher(node.owner))
        return nullptr;
    const CPrefetchUrl* url = node.owner->GetUrlMap().Lookup(node.urlText);
    // Another object stored under the same text does not count: the URL this item was made for is
    // gone, and its address may have been replaced.
    return url == node.url ? url : nullptr;
}

void CQueueTree::Refresh(CQueueNode& node) {
    const CPrefetchUrl* url = LiveUrl(node);
    if (url == nullptr)
        return;
    bool accelerated = false;
    if (node.kind == CQueueNode::Kind::Root) {
        // No null check is needed, as LiveUrl returned a URL for this root only because the same
        // lookup succeeded. Flag and depth are stored before the early return below, because Fill
        // relies on the depth even when the icon stays the same.
        const CPrefetchRoot* root = FindLiveRoot(node.root);
        node.accelerateNow = root->accelerateNow != 0;
        node.depth = root->depth;
        accelerated = node.accelerateNow;
    }
    const int image = QueueImageOf(*url, accelerated);
    QString title = TitleOf(*url);
    // An item that looks the same is not announced: each announcement makes the view
    // measure its rows again, and a purge refreshes every root.
    if (image == node.image && title == node.title)
        return;
    node.image = image;
    node.title = std::move(title);
    model_->Changed(&node);
}

// Takes only the owner from `parent`; the caller has to link the group to its item.
std::unique_ptr<CQueueNode> CQueueTree::GroupItem(const CQueueNode& parent) const {
    auto group = std::make_unique<CQueueNode>();
    group->kind = CQueueNode::Kind::Images;
    group->owner = parent.owner;
    group->title = imagesText_;
    group->image = kImageGroup;
    return group;
}

std::unique_ptr<CQueueNode> CQueueTree::UrlItem(const CPrefetchUrl& url, const CQueueNode& parent,
                                                bool withGroup) const {
    auto item = std::make_unique<CQueueNode>();
    item->kind = CQueueNode::Kind::Url;
    item->owner = parent.owner;
    item->url = &url;
    item->urlText = url.url;
    item->title = TitleOf(url);
    item->image = QueueImageOf(url, false);
    // The empty group makes the item expandable before its real children are known. Images are
    // created without one and so cannot be opened.
    if (withGroup) {
        item->children.push_back(GroupItem(*item));
        item->children.back()->parent = item.get();
    }
    return item;
}

std::vector<std::unique_ptr<CQueueNode>> CQueueTree::ImageItems(const CPrefetchUrl* url,
                                                                const CQueueNode& parent) const {
    std::vector<std::unique_ptr<CQueueNode>> items;
    if (url == nullptr)
        return items;
    for (const CPrefetchUrl* image : url->imageLinks)
        items.push_back(UrlItem(*image, parent, false));
    return items;
}

void CQueueTree::Fill(const QModelIndex& index) {
    CQueueNode* node = model_->NodeOf(index);
    if (node == nullptr)
        return;
    // A group has no URL of its own, so it takes the images of the item above it. If that URL is
    // gone, the group becomes empty.
    if (node->kind == CQueueNode::Kind::Images) {
        model_->ReplaceChildren(index, ImageItems(LiveUrl(*node->parent), *node));
        return;
    }
    // For a root this also updates the depth that is compared further down.
    Refresh(*node);
    const CPrefetchUrl* url = LiveUrl(*node);
    std::vector<std::unique_ptr<CQueueNode>> children;
    auto group = GroupItem(*node);
    group->children = ImageItems(url, *group);
    // ReplaceChildren links only the direct children, so the images inside the group are linked
    // here.
    for (auto& image : group->children)
        image->parent = group.get();
    children.push_back(std::move(group));
    const CQueueNode& top = TopOf(*node);
    // With a root depth of 2, the root (level 0) and its links (level 1) list page links, while
    // items at level 2 get only their image group. If the URL no longer exists, the empty group
    // alone remains.
    if (url != nullptr && LevelOf(*node) < top.depth) {
        for (const CPrefetchUrl* link : url->pageLinks)
            children.push_back(UrlItem(*link, *node, true));
    }
    model_->ReplaceChildren(index, std::move(children));
}

void CQueueTree::OnExpanded(const QModelIndex& index) {
    if (expanding_)
        return;
    // Keeps expanded signals raised during the work below from entering this handler again.
    QScopedValueRollback<bool> guard(expanding_, true);
    // Only one branch per level is open: the others close (and forget their children).
    const QModelIndex parent = index.parent();
    for (int row = 0; row < model_->rowCount(parent); ++row) {
        const QModelIndex sibling = model_->index(row, 0, parent);
        if (sibling != index && isExpanded(sibling))
            collapse(sibling);
    }
    setCurrentIndex(index);
    Fill(index);
    // The persistent index follows the item when roots are inserted above it and turns invalid
    // when the item is deleted.
    expanded_ = index;
}

// Image groups keep their children when closed. For other items the whole subtree is deleted, so
// an expanded item deeper inside makes expanded_ invalid without further action.
void CQueueTree::OnCollapsed(const QModelIndex& index) {
    CQueueNode* node = model_->NodeOf(index);
    if (node == nullptr || node->kind == CQueueNode::Kind::Images)
        return;
    if (expanded_ == index)
        expanded_ = QPersistentModelIndex();
    // An empty image group keeps the item expandable.
    std::vector<std::unique_ptr<CQueueNode>> children;
    children.push_back(GroupItem(*node));
    model_->ReplaceChildren(index, std::move(children));
}

// Accelerate Now roots form a block at the top, and the newest root comes first in either block.
// With two accelerated roots followed by three others, a new accelerated root goes to row 0 and a
// new ordinary one to row 2. The live flag is preferred; the stored one serves for roots that no
// longer exist.
int CQueueTree::RowForNewRoot(bool accelerateNow) const {
    if (accelerateNow)
        return 0;
    int row = 0;
    while (row < model_->TopCount()) {
        CQueueNode* top = model_->Top(row);
        const CPrefetchRoot* root = FindLiveRoot(top->root);
        const bool accelerated = root != nullptr ? root->accelerateNow != 0 : top->accelerateNow;
        if (!accelerated)
            break;
        ++row;
    }
    return row;
}

void CQueueTree::AddRoot(const void* address) {
    // Runs before the lookup, so an outdated item disappears even when the root itself is gone.
    RemoveRoot(address);
    const CPrefetchRoot* root = FindLiveRoot(address);
    if (root == nullptr || root->page == nullptr)
        return;
    auto item = std::make_unique<CQueueNode>();
    item->kind = CQueueNode::Kind::Root;
    item->owner = root->owner;
    item->root = root;
    item->url = root->page;
    item->urlText = root->page->url;
    item->title = TitleOf(*root->page);
    item->accelerateNow = root->accelerateNow != 0;
    item->depth = root->depth;
    item->image = QueueImageOf(*root->page, item->accelerateNow);
    item->children.push_back(GroupItem(*item));
    item->children.back()->parent = item.get();
    // Computed in its own statement because the item is moved away in the next call, and the order
    // in which arguments are evaluated is not fixed.
    const int row = RowForNewRoot(item->accelerateNow);
    model_->InsertTop(row, std::move(item));
}

void CQueueTree::RemoveRoot(const void* root) {
    // Counts down so that a removal does not shift the rows still to be checked.
    for (int row = model_->TopCount() - 1; row >= 0; --row)
        if (model_->Top(row)->root == root)
            model_->RemoveTop(row);
}

void CQueueTree::RemoveRootsOf(const CPrefetcher* owner) {
    for (int row = model_->TopCount() - 1; row >= 0; --row)
        if (model_->Top(row)->owner == owner)
            model_->RemoveTop(row);
}

void CQueueTree::RemoveAll() {
    model_->Clear();
}

void CQueueTree::OnUrlLoaded(const void* url) {
    CQueueNode* open = model_->NodeOf(expanded_);
    // Only the item expanded last is refilled. Its address is compared, not followed, and a group
    // is passed over because it has no URL.
    if (open != nullptr && open->kind != CQueueNode::Kind::Images && open->url == url) {
        QScopedValueRollback<bool> guard(expanding_, true);
        Fill(expanded_);
    }
    UpdateUrl(url);
}

void CQueueTree::UpdateUrl(const void* url) {
    if (url == nullptr)
        return;
    // Refresh changes only the item's own fields, so the tree keeps its structure during the walk.
    model_->ForEach([this, url](CQueueNode& node) {
        if (node.kind != CQueueNode::Kind::Images && node.url == url)
            Refresh(node);
    });
}

void CQueueTree::CollapseRoots() {
    for (int row = 0; row < model_->TopCount(); ++row) {
        const QModelIndex top = model_->index(row, 0);
        // Collapsing runs OnCollapsed, which drops the links and leaves the placeholder group.
        if (isExpanded(top))
            collapse(top);
        Refresh(*model_->Top(row));
    }
}

CQueueNode* CQueueTree::SelectedNode() const {
    return model_->NodeOf(currentIndex());
}

void CQueueTree::keyPressEvent(QKeyEvent* event) {
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // Tests for Control alone, so further modifiers do not matter. The key is consumed here and
    // does not reach the view's own handling of Enter.
    if (enter && (event->modifiers() & Qt::ControlModifier)) {
        emit ContextMenuKey();
        return;
    }
    QTreeView::keyPressEvent(event);
}

void CQueueTree::paintEvent(QPaintEvent* event) {
    QTreeView::paintEvent(event);
    if (model_->TopCount() > 0)
        return;
    // Item views paint on their viewport, so the hint is drawn there, after the base class has
    // finished and with a margin of 8 pixels.
    QPainter painter(viewport());
    painter.setPen(palette().color(QPalette::Disabled, QPalette::Text));
    painter.drawText(viewport()->rect().adjusted(8, 8, -8, -8), Qt::AlignCenter | Qt::TextWordWrap,
                     tr("Open a page in your browser, or press Accelerate Now: the pages it "
                        "links to are prefetched and shown here."));
}
