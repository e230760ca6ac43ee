#pragma once

#include "download/page/wizard/dm_wiz_sheet.h"

class QLabel;
class QTreeWidget;
class QTreeWidgetItem;

/// Step 2: every link in a check list, and the check list of their extensions; checking an
/// extension checks its files. Next needs at least one checked file.
class CDmWizPage2 : public CDmWizPage {
    Q_OBJECT

  public:
    explicit CDmWizPage2(CDmWizSheet& sheet);

    void initializePage() override;
    void cleanupPage() override {}
    bool isComplete() const override;
    bool validatePage() override;

    /// Checks or unchecks every file with this extension ("   " for none).
    void SetExtensionChecked(const std::string& extension, bool checked);
    void SetAllChecked(bool checked);
    int CheckedCount() const { return checked_; }

    QTreeWidget* Files() const { return files_; }
    QTreeWidget* Extensions() const { return extensions_; }
    QLabel* TotalLabel() const { return total_; }

  private:
    void OnFileChanged(QTreeWidgetItem* row);
    void OnExtensionChanged(QTreeWidgetItem* row);
    void SetFileChecked(QTreeWidgetItem* row, bool checked);
    void ShowTotal();

    QTreeWidget* files_;
    QTreeWidget* extensions_;
    QLabel* total_;
    int checked_ = 0;
    bool updating_ = false;
};
