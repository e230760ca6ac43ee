/*
 * Shows a growing log file as tree rows and follows it as it is written. Load starts afresh,
 * Update continues from readUpTo_, and both go through ReadFrom, which cuts the bytes into lines
 * for AddLine. readUpTo_ and partial_ belong together: the offset counts the bytes already taken
 * from the file, including those of an unfinished last line waiting in partial_.
 */
#include "download/page/dm_log_list.h"

#include <QBrush>
#include <QHeaderView>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

CDmLogList::CDmLogList(QWidget* parent) : QTreeWidget(parent) {
    setRootIsDecorated(false);
    setUniformRowHeights(true);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setAllColumnsShowFocus(true);
    setHeaderLabels({tr("Time"), tr("Description")});
    setColumnWidth(0, 120);
    setColumnWidth(1, 200);
    setMinimumSize(60, 20);
}

void CDmLogList::Reset() {
    clear();
    path_.clear();
    readUpTo_ = 0;
    partial_.clear();
}

void CDmLogList::Load(const std::string& file) {
    const std::string path = file; // `file` may be path_ itself
    Reset();
    path_ = path;
    struct stat info {};
    if (path_.empty() || ::stat(path_.c_str(), &info) != 0)
        return;
    // A huge log shows its end, starting at a line.
    const int64_t start = info.st_size > kMaxShownBytes ? info.st_size - kMaxShownBytes : 0;
    ReadFrom(start);
    // The read began at an arbitrary byte, so the first row is normally the tail of a cut line.
    if (start > 0 && topLevelItemCount() > 0)
        delete takeTopLevelItem(0);
    SizeColumns();
    if (topLevelItemCount() > 0)
        scrollToItem(topLevelItem(topLevelItemCount() - 1));
}

void CDmLogList::SizeColumns() {
    // A hidden list has no font and no rows laid out yet: its widths would be too narrow.
    sizeWhenShown_ = !isVisible();
    resizeColumnToContents(0);
    resizeColumnToContents(1);
}

void CDmLogList::showEvent(QShowEvent* event) {
    QTreeWidget::showEvent(event);
    if (sizeWhenShown_)
        SizeColumns();
}

void CDmLogList::Update() {
    if (path_.empty())
        return;
    struct stat info {};
    if (::stat(path_.c_str(), &info) != 0)
        return;
    if (info.st_size < readUpTo_) {
        Load(path_);
        return;
    }
    if (info.st_size == readUpTo_)
        return;
    ReadFrom(readUpTo_);
    if (topLevelItemCount() > 0)
        scrollToItem(topLevelItem(topLevelItemCount() - 1));
}

// A failed open leaves readUpTo_ as it was, so a later Update can try the same bytes again.
// O_NOFOLLOW makes the open fail when the path itself is a symbolic link.
void CDmLogList::ReadFrom(int64_t offset) {
    const int fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return;
    char buffer[16384];
    int64_t position = offset;
    for (;;) {
        const ssize_t count = ::pread(fd, buffer, sizeof buffer, position);
        if (count <= 0)
            break;
        position += count;
        partial_.append(buffer, static_cast<size_t>(count));
        size_t start = 0;
        for (size_t end; (end = partial_.find('\n', start)) != std::string::npos; start = end + 1)
            AddLine(partial_.substr(start, end - start));
        // Keeps an unfinished line for the next read: "ab\ncd" gives the row "ab" while "cd"
        // waits, so a line or multi-byte character split between reads is decoded whole.
        partial_.erase(0, start);
    }
    ::close(fd);
    readUpTo_ = position;
}

void CDmLogList::AddLine(const std::string& text) {
    std::string line = text;
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    if (line.empty())
        return;
    const bool error = line.front() == 'E';
    if (line.front() == 'E' || line.front() == 'I')
        line.erase(0, 1);
    QString time, description;
    const size_t tab = line.find('\t');
    if (tab == std::string::npos) {
        description = QString::fromStdString(line);
    } else {
        time = QString::fromStdString(line.substr(0, tab));
        description = QString::fromStdString(line.substr(tab + 1));
    }
    auto* row = new QTreeWidgetItem(this, {time, description});
    if (error) {
        row->setForeground(0, QBrush(Qt::red));
        row->setForeground(1, QBrush(Qt::red));
    }
}
