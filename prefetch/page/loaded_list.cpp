/*
 * Keeps the URLs as rows of a one-column tree; the rows are the only store, and Entries() reads
 * them back from top to bottom. Append does not look for duplicates and RemoveFirst takes out one
 * row per call, so a URL appended twice needs two removals. While there are no rows, a hint is
 * painted.
 */
#include "prefetch/page/loaded_list.h"

#include "resources/string_table.h"

#include <QHeaderView>
#include <QPainter>

namespace {
constexpr unsigned kUrlColumn = 214; // "URL"
}

CLoadedList::CLoadedList(QWidget* parent) : QTreeWidget(parent) {
    setColumnCount(1);
    setHeaderLabels({QString::fromStdString(resources::LoadString(kUrlColumn))});
    setRootIsDecorated(false);
    setUniformRowHeights(true);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    // The one column is as wide as the list.
    header()->setStretchLastSection(true);
}

void CLoadedList::Append(const std::string& url) {
    auto* item = new QTreeWidgetItem(this, {QString::fromStdString(url)});
    scrollToItem(item);
}

void CLoadedList::RemoveFirst(const std::string& url) {
    const QString text = QString::fromStdString(url);
    for (int i = 0; i < topLevelItemCount(); ++i) {
        if (topLevelItem(i)->text(0).compare(text, Qt::CaseInsensitive) == 0) {
            // takeTopLevelItem only detaches the row and hands over its ownership, so it must be
            // deleted here.
            delete takeTopLevelItem(i);
            return;
        }
    }
}

std::vector<std::string> CLoadedList::Entries() const {
    std::vector<std::string> entries;
    for (int i = 0; i < topLevelItemCount(); ++i)
        entries.push_back(topLevelItem(i)->text(0).toStdString());
    return entries;
}

void CLoadedList::paintEvent(QPaintEvent* event) {
    QTreeWidget::paintEvent(event);
    if (topLevelItemCount() > 0)
        return;
    // The rows are drawn on the viewport, so the painter must open on that and not on the widget
    // itself.
    QPainter painter(viewport());
    painter.setPen(palette().color(QPalette::Disabled, QPalette::Text));
    painter.drawText(viewport()->rect().adjusted(8, 4, -8, -4), Qt::AlignCenter | Qt::TextWordWrap,
                     tr("Nothing is being loaded right now."));
}
