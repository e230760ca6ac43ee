#pragma once

#include "prefetch/page/queue_model.h"

#include <QPersistentModelIndex>
#include <QTreeView>

class CPrefetcher;
class CPrefetchUrl;

/// The queue of both prefetchers as a tree: one top-level item per root, below it the
/// root page's images (in an "images" group) and its links, level by level down to the
/// root's depth. The tree is filled lazily: an item gets its children when it is expanded,
/// and only one item per level is open at a time. Roots and URLs are identified by address
/// only; an address is used after it was found again in a prefetcher that still has it.
class CQueueTree : public QTreeView {
    Q_OBJECT

  public:
    explicit CQueueTree(QWidget* parent = nullptr);
    ~CQueueTree() override;

    CQueueModel& Model() const { return *model_; }

    /// A root was added: its item at its place (replacing an item it had).
    void AddRoot(const void* root);
    /// Deletes the item of this root.
    void RemoveRoot(const void* root);
    /// Deletes the items of one prefetcher's roots.
    void RemoveRootsOf(const CPrefetcher* owner);
    void RemoveAll();
    /// A URL was loaded: the expanded item that shows it is filled again (its new links
    /// appear), and every item of it gets its picture.
    void OnUrlLoaded(const void* url);
    /// Every item of this URL gets its picture (load started, failed).
    void UpdateUrl(const void* url);
    /// The queue was purged: every open root is closed (its links are gone) and gets its
    /// picture.
    void CollapseRoots();

    CQueueNode* SelectedNode() const;
    /// The item expanded last; invalid when none or when it was deleted.
    QModelIndex ExpandedItem() const { return expanded_; }

  signals:
    /// Control+Enter: the context menu of the selected item is wanted.
    void ContextMenuKey();

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    /// An empty queue says how it fills.
    void paintEvent(QPaintEvent* event) override;

  private:
    void OnExpanded(const QModelIndex& index);
    void OnCollapsed(const QModelIndex& index);
    /// Gives an item its children: an image group (with the images) and, above the root's
    /// depth, the page links; an image group gets the images of its URL.
    void Fill(const QModelIndex& index);
    std::vector<std::unique_ptr<CQueueNode>> ImageItems(const CPrefetchUrl* url,
                                                        const CQueueNode& parent) const;
    std::unique_ptr<CQueueNode> UrlItem(const CPrefetchUrl& url, const CQueueNode& parent,
                                        bool withGroup) const;
    std::unique_ptr<CQueueNode> GroupItem(const CQueueNode& parent) const;
    /// The URL of an item when it still exists; null otherwise (and for groups).
    const CPrefetchUrl* LiveUrl(const CQueueNode& node) const;
    /// Recomputes an item's picture from its URL, when that still exists.
    void Refresh(CQueueNode& node);
    int RowForNewRoot(bool accelerateNow) const;

    CQueueModel* model_;
    QPersistentModelIndex expanded_;
    bool expanding_ = false;
    QString imagesText_;
};
