/*
 * Builds a fixed tree of icon and caption rows from the icons that MakeQueueIcons returns. A title
 * row holds the entries, with the image pictures grouped one level deeper. The constructor does
 * all the work, and the rows take neither selection nor focus.
 */
#include "prefetch/page/legend_tree.h"

#include "resources/string_table.h"

namespace {
constexpr unsigned kLegendTitle = 366; // "Color coding legend"
}

CLegendTree::CLegendTree(QWidget* parent) : QTreeWidget(parent), icons_(MakeQueueIcons()) {
    setHeaderHidden(true);
    setColumnCount(1);
    setIconSize(QSize(16, 15));
    setSelectionMode(QAbstractItemView::NoSelection);
    setFocusPolicy(Qt::NoFocus);
    auto add = [this](QTreeWidgetItem* parent, const QString& text, int image) {
        auto* item = new QTreeWidgetItem(parent, {text});
        // The kImage constants index icons_ directly, so each must lie within the array.
        item->setIcon(0, icons_[static_cast<size_t>(image)]);
        return item;
    };
    auto* root =
        new QTreeWidgetItem(this, {QString::fromStdString(resources::LoadString(kLegendTitle))});
    root->setIcon(0, icons_[kImageLoadedAccel]);
    QTreeWidgetItem* images = add(root, tr("Images"), kImageGroup);
    add(images, tr("Loaded image"), kImageLoadedImage);
    add(images, tr("Failed image"), kImageFailedImage);
    add(root, tr("Not loaded URL or image"), kImageNotLoaded);
    add(root, tr("Currently loading URL or image"), kImageLoading);
    add(root, tr("Loaded URL"), kImageLoadedUrl);
    add(root, tr("Failed URL"), kImageFailedUrl);
    add(root, tr("Loaded \"Accelerate Now\" URL"), kImageLoadedAccel);
    add(root, tr("Failed \"Accelerate Now\" URL"), kImageFailedAccel);
    // Expansion is a state of the view, so it is set once the items are in the tree.
    root->setExpanded(true);
    images->setExpanded(true);
}
