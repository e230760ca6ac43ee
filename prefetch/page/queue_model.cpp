/*
 * Stores the queue items as an owning tree and presents it to Qt views as a one-column model. Each
 * index carries the address of its node, so moving between index and node needs no lookup table,
 * while the row is searched among the siblings. An invalid index stands for the hidden top node.
 * Changes to the structure go through the insert, remove, replace and clear methods, which wrap
 * them in Qt's begin and end calls so that views and persistent indexes stay in step.
 */
#include "prefetch/page/queue_model.h"

#include <algorithm>

namespace {

// The start node itself is not passed to `visit`. The callback runs inside a loop over the child
// vector, so it must not add or remove siblings of the node it receives.
void Visit(CQueueNode& node, const std::function<void(CQueueNode&)>& visit) {
    for (auto& child : node.children) {
        visit(*child);
        Visit(*child, visit);
    }
}

// Reads the parent without a check, so the node must have one.
int RowOf(const CQueueNode& node) {
    const auto& siblings = node.parent->children;
    for (size_t i = 0; i < siblings.size(); ++i)
        if (siblings[i].get() == &node)
            return static_cast<int>(i);
    return -1;
}

} // namespace

CQueueModel::CQueueModel(QObject* parent) : QAbstractItemModel(parent) {
    top_.kind = CQueueNode::Kind::Images; // never shown
}

CQueueModel::~CQueueModel() = default;

CQueueNode* CQueueModel::NodeOf(const QModelIndex& index) const {
    if (!index.isValid())
        return nullptr;
    return static_cast<CQueueNode*>(index.internalPointer());
}

// The hidden top node and nodes without a parent give the invalid index, which Qt reads as the
// root of the model.
QModelIndex CQueueModel::IndexOf(const CQueueNode* node) const {
    if (node == nullptr || node == &top_ || node->parent == nullptr)
        return {};
    return createIndex(RowOf(*node), 0, const_cast<CQueueNode*>(node));
}

QModelIndex CQueueModel::index(int row, int column, const QModelIndex& parent) const {
    const CQueueNode* owner = parent.isValid() ? NodeOf(parent) : &top_;
    if (column != 0 || row < 0 || row >= static_cast<int>(owner->children.size()))
        return {};
    return createIndex(row, 0, owner->children[static_cast<size_t>(row)].get());
}

QModelIndex CQueueModel::parent(const QModelIndex& child) const {
    const CQueueNode* node = NodeOf(child);
    if (node == nullptr || node->parent == &top_)
        return {};
    return IndexOf(node->parent);
}

int CQueueModel::rowCount(const QModelIndex& parent) const {
    // By Qt's convention only column 0 has children.
    if (parent.column() > 0)
        return 0;
    const CQueueNode* owner = parent.isValid() ? NodeOf(parent) : &top_;
    return static_cast<int>(owner->children.size());
}

int CQueueModel::columnCount(const QModelIndex&) const {
    return 1;
}

QVariant CQueueModel::data(const QModelIndex& index, int role) const {
    const CQueueNode* node = NodeOf(index);
    if (node == nullptr)
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return node->kind == CQueueNode::Kind::Images ? node->title
                                                      : QString::fromStdString(node->urlText);
    case Qt::DecorationRole:
        return MakeQueueIcons()[static_cast<size_t>(node->image)];
    case Qt::ToolTipRole:
        // A group already shows its title as text, so it gets no tool tip.
        if (node->kind == CQueueNode::Kind::Images || node->title.isEmpty())
            return {};
        return node->title;
    default:
        return {};
    }
}

QModelIndex CQueueModel::InsertTop(int row, std::unique_ptr<CQueueNode> node) {
    // A row past the end appends: with 3 items, row 7 becomes 3.
    row = std::clamp(row, 0, TopCount());
    // Only this node is linked here; the caller must already have set the parent of the node's own
    // children. The link has to exist before the insertion is announced, because views then ask
    // for parents.
    node->parent = &top_;
    beginInsertRows({}, row, row);
    top_.children.insert(top_.children.begin() + row, std::move(node));
    endInsertRows();
    return index(row, 0);
}

void CQueueModel::RemoveTop(int row) {
    if (row < 0 || row >= TopCount())
        return;
    beginRemoveRows({}, row, row);
    top_.children.erase(top_.children.begin() + row);
    endRemoveRows();
}

void CQueueModel::Clear() {
    beginResetModel();
    top_.children.clear();
    endResetModel();
}

void CQueueModel::ReplaceChildren(const QModelIndex& parent,
                                  std::vector<std::unique_ptr<CQueueNode>> children) {
    CQueueNode* owner = parent.isValid() ? NodeOf(parent) : &top_;
    if (!owner->children.empty()) {
        // Qt's row ranges are inclusive, so 5 children are rows 0 to 4. An empty list would end at
        // -1, which is why both steps are skipped when there is nothing to remove or insert.
        beginRemoveRows(parent, 0, static_cast<int>(owner->children.size()) - 1);
        owner->children.clear();
        endRemoveRows();
    }
    if (children.empty())
        return;
    for (auto& child : children)
        child->parent = owner;
    beginInsertRows(parent, 0, static_cast<int>(children.size()) - 1);
    owner->children = std::move(children);
    endInsertRows();
}

void CQueueModel::Changed(CQueueNode* node) {
    const QModelIndex at = IndexOf(node);
    // The text role is left out because an item's URL text does not change after it is inserted.
    emit dataChanged(at, at, {Qt::DecorationRole, Qt::ToolTipRole});
}

void CQueueModel::ForEach(const std::function<void(CQueueNode&)>& visit) {
    Visit(top_, visit);
}
