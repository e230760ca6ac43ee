/*
 * Turns a drag over a widget into one string. CDropTargetEx sits as an event filter on one widget
 * at a time: drag events are judged by kind alone, through Offers, while a drop runs ReadDropData
 * and then ResolveDrop, which also looks at the file system. The string then goes to the line edit
 * and the notify function, in that order.
 */
#include "pagekit/drop_target.h"

#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QUrl>
#include <QWidget>

#include <filesystem>

CDropData ReadDropData(const QMimeData& data) {
    CDropData result;
    QString link;
    if (data.hasUrls()) {
        // Only the first link is kept; local paths are gathered in the order given.
        for (const QUrl& url : data.urls()) {
            if (url.isLocalFile())
                result.files.push_back(url.toLocalFile().toStdString());
            else if (link.isEmpty())
                link = url.toString();
        }
    }
    if (!link.isEmpty()) {
        result.files.clear(); // a link among the URLs: a browser's drag, not a file list
        result.text = link.toStdString();
        result.hasText = true;
        return result;
    }
    result.hasFiles = !result.files.empty();
    // A file manager offers its files as text too; the file list is what it means.
    if (!result.hasFiles && data.hasText()) {
        result.text = data.text().toStdString();
        result.hasText = true;
    }
    return result;
}

namespace {

// kDropFilesFolders alone gives an existing folder, so /a/b.txt becomes /a; kDropFilesAnyPath
// alone needs an existing file; both together pass the path unchecked. The error_code overloads
// report failure as false instead of throwing.
bool ResolvePath(std::string path, unsigned kinds, std::string& result) {
    namespace fs = std::filesystem;
    std::error_code error;
    if (!(kinds & kDropFilesAnyPath)) {
        if (!fs::exists(path, error))
            return false;
        if (!fs::is_directory(path, error)) {
            const std::string parent = fs::path(path).parent_path().string();
            path = parent.empty() ? "/" : parent;
        }
    }
    if (!(kinds & kDropFilesFolders)) {
        if (!fs::exists(path, error) || fs::is_directory(path, error))
            return false;
    }
    result = path;
    return true;
}

} // namespace

bool ResolveDrop(const CDropData& data, unsigned kinds, std::string& result) {
    if (data.hasText == data.hasFiles)
        return false; // both or neither
    if (data.hasText) {
        if (!(kinds & kDropText))
            return false;
        result = data.text;
        return true;
    }
    // Either bit of kDropFiles lets a file list in; ResolvePath then tells them apart.
    if (!(kinds & kDropFiles) || data.files.empty())
        return false;
    return ResolvePath(data.files.front(), kinds, result);
}

CDropTargetEx::CDropTargetEx(QObject* parent) : QObject(parent) {}

void CDropTargetEx::Register(QWidget* widget, unsigned kinds) {
    // One object serves one widget, so the former one loses its filter and drop acceptance first;
    // the notify settings stay.
    Revoke();
    widget_ = widget;
    kinds_ = kinds;
    widget_->setAcceptDrops(true);
    widget_->installEventFilter(this);
}

void CDropTargetEx::Revoke() {
    if (widget_ == nullptr)
        return;
    widget_->removeEventFilter(this);
    widget_->setAcceptDrops(false);
    widget_ = nullptr;
}

void CDropTargetEx::SetNotify(Notify notify, bool setText) {
    notify_ = std::move(notify);
    setText_ = setText;
}

// No path is checked here, so a drag of a missing file may be accepted and its drop still refused.
bool CDropTargetEx::Offers(const QMimeData& data) const {
    const CDropData offered = ReadDropData(data);
    return (offered.hasText && !offered.hasFiles && (kinds_ & kDropText)) ||
           (offered.hasFiles && !offered.hasText && (kinds_ & kDropFiles));
}

bool CDropTargetEx::eventFilter(QObject* watched, QEvent* event) {
    if (watched != widget_)
        return false;
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        // QDragEnterEvent derives from QDragMoveEvent, so one cast serves both.
        auto* drag = static_cast<QDragMoveEvent*>(event);
        if (drag->mimeData() != nullptr && Offers(*drag->mimeData())) {
            drag->setDropAction(Qt::CopyAction);
            drag->accept();
        } else {
            drag->ignore();
        }
        // True keeps the event from the widget, whose own drag handling would otherwise answer as
        // well.
        return true;
    }
    case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(event);
        std::string text;
        if (drop->mimeData() == nullptr ||
            !ResolveDrop(ReadDropData(*drop->mimeData()), kinds_, text)) {
            drop->ignore();
            return true;
        }
        drop->setDropAction(Qt::CopyAction);
        drop->accept();
        // The text is set first, so the notify function already finds it in the line edit.
        if (setText_) {
            if (auto* edit = qobject_cast<QLineEdit*>(widget_))
                edit->setText(QString::fromStdString(text));
        }
        if (notify_)
            notify_(text, drop->position().toPoint());
        return true;
    }
    default:
        return false;
    }
}
