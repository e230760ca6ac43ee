/*
 * Holds what the four steps share: the links, the common task options and the namer. The pages get
 * a reference to the sheet and change these in place, so TasksToAdd() can build the tasks from
 * them after Finish.
 */
#include "download/page/wizard/dm_wiz_sheet.h"

#include "app/options.h"
#include "download/page/wizard/dm_wiz_page1.h"
#include "download/page/wizard/dm_wiz_page2.h"
#include "download/page/wizard/dm_wiz_page3.h"
#include "download/page/wizard/dm_wiz_page4.h"

CDmWizSheet::CDmWizSheet(QWidget* parent) : QWizard(parent), common_(MakeNewTaskInfo()) {
    setWindowTitle(tr("Download Page Wizard"));
    setWizardStyle(QWizard::ClassicStyle);
    setOption(QWizard::NoBackButtonOnStartPage, true);
    setOption(QWizard::HaveHelpButton, false);
    common_.Goal = 0;
    common_.LocalDir = TheOptions().dmDownloadDirectory;
    page1_ = new CDmWizPage1(*this);
    page2_ = new CDmWizPage2(*this);
    page3_ = new CDmWizPage3(*this);
    page4_ = new CDmWizPage4(*this);
    // The order of these calls is the order of the steps.
    addPage(page1_);
    addPage(page2_);
    addPage(page3_);
    addPage(page4_);
    resize(560, 440);
}

CDmWizSheet::~CDmWizSheet() = default;

std::vector<DmTaskInfo> CDmWizSheet::TasksToAdd() const {
    std::vector<DmTaskInfo> tasks;
    for (const CDmWizItem& item : items_) {
        if (!item.Selected)
            continue;
        // Each task is a full copy of the common options; only its URL and file name are its own.
        DmTaskInfo info = common_;
        info.URL = item.URL;
        info.LocalFile = item.FileName;
        tasks.push_back(std::move(info));
    }
    return tasks;
}
