#pragma once

#include "prefetch/page/queue_images.h"

#include <QAbstractItemModel>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class CPrefetcher;
class CPrefetchRoot;
class CPrefetchUrl;

/// One item of the queue tree: a root (top level), a URL below it, or an image group. The
/// text and picture are kept in the item, so that drawing never follows an address that a
/// prefetcher may have deleted meanwhile.
struct CQueueNode {
    enum class Kind { Root, Url, Images };

    Kind kind = Kind::Url;
    CPrefetcher* owner = nullptr;        ///< the prefetcher of the item's root
    const CPrefetchRoot* root = nullptr; ///< top level only: the root (compared only)
    const CPrefetchUrl* url = nullptr;   ///< the URL shown (a root's page); null for groups
    std::string urlText;                 ///< the URL's text, its key in the prefetcher's map
    QString title;
    int image = kImageNotLoaded;
    bool accelerateNow = false; ///< top level: the root was made by Accelerate Now
    int depth = 0;              ///< top level: the root's depth
    CQueueNode* parent = nullptr;
    std::vector<std::unique_ptr<CQueueNode>> children;
};

/// The queue as a tree model: one column, the URL text with its picture; the title as tool
/// tip. The tree view (CQueueTree) decides what the items hold; the model only stores them.
class CQueueModel : public QAbstractItemModel {
    Q_OBJECT

  public:
    explicit CQueueModel(QObject* parent = nullptr);
    ~CQueueModel() override;

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    CQueueNode* NodeOf(const QModelIndex& index) const;
    QModelIndex IndexOf(const CQueueNode* node) const;
    int TopCount() const { return static_cast<int>(top_.children.size()); }
    CQueueNode* Top(int row) const { return top_.children[static_cast<size_t>(row)].get(); }

    QModelIndex InsertTop(int row, std::unique_ptr<CQueueNode> node);
    void RemoveTop(int row);
    void Clear();
    /// Replaces the children of an item.
    void ReplaceChildren(const QModelIndex& parent,
                         std::vector<std::unique_ptr<CQueueNode>> children);
    /// Shows a new picture (and title) of an item.
    void Changed(CQueueNode* node);
    /// Calls `visit` for every item, top level first, depth first.
    void ForEach(const std::function<void(CQueueNode&)>& visit);

  private:
    CQueueNode top_; ///< the invisible parent of the top-level items
};
