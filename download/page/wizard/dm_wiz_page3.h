#pragma once

#include "download/page/wizard/dm_wiz_sheet.h"

#include <vector>

class QCheckBox;
class QTreeWidget;

/// Step 3: the picked files with the local names they get, from their URLs or their
/// titles; a name can be changed.
class CDmWizPage3 : public CDmWizPage {
    Q_OBJECT

  public:
    explicit CDmWizPage3(CDmWizSheet& sheet);

    void initializePage() override;
    void cleanupPage() override {}

    /// Opens "Change File Name" for the selected row.
    void ChangeFileName();

    QTreeWidget* List() const { return list_; }
    QCheckBox* TitlesBox() const { return titles_; }

  private:
    void AssignNames();

    QTreeWidget* list_;
    QCheckBox* titles_;
    std::vector<size_t> shown_; ///< item index of each row
};
