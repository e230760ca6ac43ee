#pragma once

#include "bookmarks/bookmark.h"

#include <QDialog>

#include <memory>

class CDropTargetEx;
class QLabel;
class QLineEdit;
class QPlainTextEdit;

/// "Bookmark Properties": name, URL (items only) and notes of a node, with its creation and
/// last visit dates. It edits a scratch copy; the caller checks it and takes its values.
class CBookmarkDlg : public QDialog {
    Q_OBJECT

  public:
    /// Filled from a copy of `node`.
    explicit CBookmarkDlg(const CBookmark& node, QWidget* parent = nullptr);
    ~CBookmarkDlg() override;

    /// The values typed, in a node of the edited node's kind (after OK).
    CBookmark& Scratch() { return *scratch; }
    QLineEdit* NameEdit() const { return name; }
    QLineEdit* UrlEdit() const { return url; }
    QPlainTextEdit* NoteEdit() const { return note; }

    void accept() override;

  private:
    std::unique_ptr<CBookmark> scratch;
    QLineEdit* name = nullptr;
    QLineEdit* url = nullptr;
    QPlainTextEdit* note = nullptr;
    std::vector<std::unique_ptr<CDropTargetEx>> targets;
};

/// A date as the dialog shows it (the locale's date and time).
QString BookmarkDateText(std::time_t time);
