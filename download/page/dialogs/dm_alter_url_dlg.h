#pragma once

#include "download/task/dm_task_url.h"

#include <QDialog>

#include <string>

class QLineEdit;
class QPushButton;
class QTreeWidget;

/// "Alternative URLs": the mirrors of a task's file. Opened with a copy of the task's list
/// (CDmTask::GetAlternativeUrls, which holds the task's own URL) and the task's URL as the
/// default. After exec() returns QDialog::Accepted, Urls() is the edited list and
/// DefaultUrl() the URL chosen with "Set default" (empty when none was set); the caller
/// puts DefaultUrl() into its URL box when it is not empty, and on its own OK applies both
/// with CDmTask::SetAlternativeUrls.
class CDmAlterUrlDlg : public QDialog {
    Q_OBJECT

  public:
    CDmAlterUrlDlg(const CDmTaskUrlArray& urls, const std::string& defaultUrl,
                   QWidget* parent = nullptr);

    const CDmTaskUrlArray& Urls() const { return urls_; }
    std::string DefaultUrl() const { return defaultSet_ ? default_ : std::string(); }

    /// Adds the URL as "Add to list" does; false (and the message shown in the dialog)
    /// when it is refused.
    bool AddUrl(const std::string& text);

  private:
    void Fill();
    void OnAdd();
    void OnDelete();
    void OnClear();
    void OnSetDefault();

    CDmTaskUrlArray urls_;
    std::string default_;
    bool defaultSet_ = false;
    QLineEdit* edit_ = nullptr;
    QLineEdit* defaultEdit_ = nullptr;
    QTreeWidget* list_ = nullptr;
};
