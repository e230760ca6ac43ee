#pragma once

#include "download/task/dm_task_info.h"
#include "download/wizard/dm_wiz_item.h"
#include "download/wizard/dm_wiz_namer.h"

#include <QWizard>
#include <QWizardPage>

#include <string>

class CDmWizSheet;
class CDmWizPage1;
class CDmWizPage2;
class CDmWizPage3;
class CDmWizPage4;

/// The base of the wizard's pages: the sheet they fill.
class CDmWizPage : public QWizardPage {
    Q_OBJECT

  public:
    explicit CDmWizPage(CDmWizSheet& sheet, QWidget* parent = nullptr)
        : QWizardPage(parent), sheet_(sheet) {}

  protected:
    CDmWizSheet& Sheet() const { return sheet_; }

  private:
    CDmWizSheet& sheet_;
};

/// The Download Page Wizard: step 1 fetches a web page or FTP directory and collects its
/// links, step 2 picks files by their check boxes and extensions, step 3 gives each picked
/// file a local name, step 4 sets the options of the new tasks.
class CDmWizSheet : public QWizard {
    Q_OBJECT

  public:
    explicit CDmWizSheet(QWidget* parent = nullptr);
    ~CDmWizSheet() override;

    CDmWizItems& Items() { return items_; }
    /// The options common to the new tasks (URL and file name are set per item).
    DmTaskInfo& Common() { return common_; }
    CDmWizNamer& Namer() { return namer_; }
    /// The authorised login typed on a page, kept while Anonymous is shown.
    std::string authorizedUser;
    std::string authorizedPassword;

    /// The snapshots of the tasks to add after Finish: one per picked item.
    std::vector<DmTaskInfo> TasksToAdd() const;

    CDmWizPage1* Page1() const { return page1_; }
    CDmWizPage2* Page2() const { return page2_; }
    CDmWizPage3* Page3() const { return page3_; }
    CDmWizPage4* Page4() const { return page4_; }

  private:
    CDmWizItems items_;
    DmTaskInfo common_;
    CDmWizNamer namer_;
    CDmWizPage1* page1_;
    CDmWizPage2* page2_;
    CDmWizPage3* page3_;
    CDmWizPage4* page4_;
};
