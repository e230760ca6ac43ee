#pragma once

#include "download/zip/zip_file_info.h"
#include "platform/base/types.h"

#include <QDialog>

#include <cstdint>
#include <string>

class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;

/// "Tarnwick - View ZIP": the members of a remote archive, chosen by selecting their rows.
///
/// Modal use (the task dialog): construct, exec(); on QDialog::Accepted, Members() holds
/// every member with Chosen set to its row's selection.
///
/// Modeless use (after a header load): construct with `new`, then ShowModeless(window).
/// OK or Cancel (or closing) posts WM_TW_ZIP_MEMBERS (3129) to `window` with wParam 1 (OK)
/// or 0 and lParam = the dialog object, and hides the window; the receiver reads Members()
/// and TaskId() and deletes the dialog (deleteLater()).
class CSelectZipDlg : public QDialog {
    Q_OBJECT

  public:
    /// `members` fill the list (chosen ones start selected); OK is enabled only when
    /// `allowChoose`; `taskId` is handed back through TaskId().
    CSelectZipDlg(const std::string& url, const CZipFileInfoArray& members, bool allowChoose,
                  int32_t taskId = 0, QWidget* parent = nullptr);

    /// Shows a problem with the archive (a ZIP64 archive, a damaged directory) above the
    /// list; an empty text hides it.
    void SetProblem(const std::string& text);
    /// Shows the dialog without blocking; the outcome is posted to `notifyWindow`.
    void ShowModeless(platform::HWND notifyWindow);

    /// The members with Chosen as the rows were selected when OK was pressed (as given
    /// before that).
    const CZipFileInfoArray& Members() const { return members_; }
    int32_t TaskId() const { return taskId_; }
    /// True when the dialog ended with OK.
    bool Confirmed() const { return confirmed_; }

    void accept() override;
    void reject() override;

  private:
    void Fill();
    void Finish(bool ok);

    CZipFileInfoArray members_;
    int32_t taskId_;
    bool allowChoose_;
    bool confirmed_ = false;
    platform::HWND notifyWindow_ = 0;
    QLineEdit* url_ = nullptr;
    QLabel* problem_ = nullptr;
    QTreeWidget* list_ = nullptr;
    QPushButton* ok_ = nullptr;
};
