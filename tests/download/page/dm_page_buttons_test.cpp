// The Download tab's buttons follow the selected tasks and their states, the Info pane says
// what to do with nothing selected, and the list fits the window it opens in.
#include "tests/download/page/dm_page_fixture.h"

#include "download/page/dialogs/dm_edit_task_dlg.h"
#include "download/page/dialogs/dm_login_group.h"
#include "download/page/dialogs/dm_schedule_group.h"
#include "download/page/dm_info_list.h"
#include "pagekit/messages.h"

#include <QHeaderView>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>

namespace {

using namespace tw::test;

// Puts tasks into a chosen state without running them, and reads the buttons back as a short
// string that a table can hold.
class DmPageButtonsTest : public DmPageFixture {
  protected:
    // Posts a changed copy of the task's snapshot to the page, so no transfer has to run to show a
    // state. The copy travels as a raw pointer in the message and is not freed here: ownership
    // goes with it. Pump() has the message handled before the caller looks at the buttons.
    void SetStatus(int32_t id, int32_t status) {
        auto* info = new DmTaskInfo(Snapshot(id));
        info->Status = status;
        platform::PostMessage(page->MessageWindow(), WM_TW_DOWNLOAD, dm_notify::kSnapshot,
                              reinterpret_cast<platform::LPARAM>(info));
        Pump();
    }
    void Select(const std::vector<int32_t>& ids) {
        page->TaskList()->clearSelection();
        for (int32_t id : ids)
            Row(id)->setSelected(true);
    }
    // Each button has a fixed place in the result, its letter when enabled and '-' when not.
    // "NMD-SZWO" therefore means that everything but Run is enabled.
    std::string Enabled() const {
        std::string shown;
        const std::pair<platform::UINT, char> buttons[] = {
            {dm_cmd::NewButton, 'N'}, {dm_cmd::ModifyButton, 'M'}, {dm_cmd::DeleteButton, 'D'},
            {dm_cmd::RunButton, 'R'}, {dm_cmd::StopButton, 'S'},   {dm_cmd::ViewZip, 'Z'},
            {dm_cmd::Wizard, 'W'},    {dm_cmd::Options, 'O'}};
        for (const auto& [id, letter] : buttons)
            shown += page->Button(id)->isEnabled() ? letter : '-';
        return shown;
    }
};

TEST_F(DmPageButtonsTest, OnlyTheCommandsThatApplyAreEnabled) {
    EXPECT_EQ(Enabled(), "N----ZWO") << "an empty list";
    EXPECT_FALSE(page->InfoList()->HasTask());

    const int32_t a = AddTask("http://127.0.0.1:9/a");
    const int32_t b = AddTask("http://127.0.0.1:9/b");
    Pump();
    EXPECT_EQ(Enabled(), "N----ZWO") << "tasks, none selected";
    // statusB counts only where b is selected too. Modify needs exactly one selected task, so it
    // is off in both rows with two. Run and Stop are on if at least one selected task allows them:
    // one running and one completed give "RS", two running only "-S". A waiting task allows both.
    struct Case {
        const char* name;
        int32_t statusA, statusB;
        std::vector<int32_t> selected;
        const char* enabled;
        const char* menuRunStop;
    } cases[] = {
        {"waiting", dm::kWaiting, dm::kWaiting, {a}, "NMDRSZWO", "RS"},
        {"created", dm::kCreated, dm::kWaiting, {a}, "NMDR-ZWO", "R-"},
        {"running", dm::kRunning, dm::kWaiting, {a}, "NMD-SZWO", "-S"},
        {"stopped", dm::kStopped, dm::kWaiting, {a}, "NMDR-ZWO", "R-"},
        {"completed", dm::kCompleted, dm::kWaiting, {a}, "NMDR-ZWO", "R-"},
        {"error", dm::kError, dm::kWaiting, {a}, "NMDR-ZWO", "R-"},
        {"two: one running", dm::kRunning, dm::kCompleted, {a, b}, "N-DRSZWO", "RS"},
        {"two running", dm::kRunning, dm::kRunning, {a, b}, "N-D-SZWO", "-S"},
        {"none selected", dm::kRunning, dm::kRunning, {}, "N----ZWO", "--"},
    };
    for (const Case& c : cases) {
        // Both states are set before the selection here; the steps after the loop cover the other
        // order, where the state changes under an existing selection.
        SetStatus(a, c.statusA);
        SetStatus(b, c.statusB);
        Select(c.selected);
        EXPECT_EQ(Enabled(), c.enabled) << c.name;
        // The menu actions are brought up to date by this call, so they are read only after it.
        page->PrepareContextMenu(!c.selected.empty());
        std::string menu;
        menu += page->MenuAction(dm_cmd::Run)->isEnabled() ? 'R' : '-';
        menu += page->MenuAction(dm_cmd::Stop)->isEnabled() ? 'S' : '-';
        EXPECT_EQ(menu, c.menuRunStop) << c.name;
    }
    // A task that stops while selected gives back Run and takes Stop away.
    Select({a});
    SetStatus(a, dm::kRunning);
    EXPECT_EQ(Enabled(), "NMD-SZWO");
    SetStatus(a, dm::kStopped);
    EXPECT_EQ(Enabled(), "NMDR-ZWO");
}

TEST_F(DmPageButtonsTest, InfoPaneShowsRowsOnlyForASelectedTask) {
    const int32_t id = AddTask("http://127.0.0.1:9/a.bin", "a.bin");
    Pump();
    EXPECT_FALSE(page->InfoList()->HasTask());
    page->TaskList()->SelectOnly(Row(id));
    EXPECT_TRUE(page->InfoList()->HasTask());
    EXPECT_EQ(page->InfoList()->Value("Local file").toStdString(), downloadDir + "/a.bin");
    // There is no Pump() after this, so the row and the pane's values must be gone by the time the
    // command returns.
    page->OnCommand(dm_cmd::DeleteButton);
    EXPECT_EQ(page->TaskList()->topLevelItemCount(), 0);
    EXPECT_FALSE(page->InfoList()->HasTask()) << "the deleted task's values are gone";
    EXPECT_EQ(Enabled(), "N----ZWO");
}

TEST_F(DmPageButtonsTest, EveryColumnFitsAt640By480AndTheFileColumnTakesTheRest) {
    page->resize(640, 480);
    const int32_t id = AddTask("http://127.0.0.1:9/a.bin", "a.bin");
    Pump();
    CDmTaskList* list = page->TaskList();
    for (int width : {640, 800, 1200}) {
        page->resize(width, 480);
        // Lets the resize reach the header before its sections are measured.
        QCoreApplication::processEvents();
        const QHeaderView* header = list->header();
        // The right edge of the Time Left column, as position plus width in viewport coordinates.
        // If it is beyond the viewport, the column is cut off.
        const int last = header->sectionViewportPosition(CDmTaskList::kTimeLeft) +
                         header->sectionSize(CDmTaskList::kTimeLeft);
        EXPECT_LE(last, list->viewport()->width()) << width;
        EXPECT_FALSE(list->horizontalScrollBar()->isVisible()) << width;
        for (int column = 0; column < CDmTaskList::kColumns; ++column) {
            // The File column must be at least as wide as each of the others, which shows that it
            // receives the spare width.
            if (column != CDmTaskList::kFile) {
                EXPECT_GE(header->sectionSize(CDmTaskList::kFile), header->sectionSize(column))
                    << width << " " << column;
            }
        }
    }
    (void)id;
}

TEST_F(DmPageButtonsTest, ANarrowWindowHidesColumnsInsteadOfScrollingAndKeepsTheirWidths) {
    page->resize(640, 480);
    AddTask("http://127.0.0.1:9/a.bin", "a.bin");
    Pump();
    CDmTaskList* list = page->TaskList();
    QHeaderView* header = list->header();
    // An unusual width, so that finding 77 again at the end cannot be a default.
    header->resizeSection(CDmTaskList::kReceived, 77); // as the user left it
    // Shrinks twice and then grows back, so columns hidden on the way down have to return.
    for (int width : {400, 320, 640}) {
        page->resize(width, 480);
        QCoreApplication::processEvents();
        EXPECT_FALSE(list->horizontalScrollBar()->isVisible()) << width;
        // length() leaves out hidden sections, so this compares only the columns that show.
        EXPECT_LE(header->length(), list->viewport()->width()) << width;
        for (int column : {CDmTaskList::kStatus, CDmTaskList::kFile, CDmTaskList::kPercent})
            EXPECT_FALSE(header->isSectionHidden(column)) << width << " " << column;
        EXPECT_FALSE(page->InfoList()->horizontalScrollBar()->isVisible()) << width;
    }
    EXPECT_EQ(header->hiddenSectionCount(), 0); // back at 640 every column shows
    // Hides the column once more, to check that its width outlives being hidden.
    page->resize(400, 480);
    QCoreApplication::processEvents();
    EXPECT_TRUE(header->isSectionHidden(CDmTaskList::kReceived));
    // Qt reports a size of 0 for a hidden section, so the columns must be shown before the width
    // is read.
    list->ShowAllColumns();
    EXPECT_EQ(header->sectionSize(CDmTaskList::kReceived), 77);
}

TEST_F(DmPageButtonsTest, TheTaskDialogStacksItsGroupsInASmallWindowAndNeverScrollsSideways) {
    const int32_t id = AddTask("http://127.0.0.1:9/a.bin", "a.bin");
    CDmEditTaskDlg dialog(manager, CDmEditTaskDlg::Mode::Modify, Snapshot(id));
    // Without show() the scroll bar would count as not visible whatever the layout, and the check
    // below would prove nothing.
    dialog.show();
    QCoreApplication::processEvents();
    auto* area = dialog.findChild<QScrollArea*>();
    ASSERT_NE(area, nullptr);
    // The second size is the dialog's preferred one plus 60 pixels of width, enough for the groups
    // to stand side by side. Both sizes are worked out before the first resize.
    for (const QSize size : {QSize(400, 320), dialog.sizeHint() + QSize(60, 0)}) {
        dialog.resize(size);
        QCoreApplication::processEvents();
        EXPECT_FALSE(area->horizontalScrollBar()->isVisible()) << size.width();
        // Groups with the same left edge are one above the other; side by side, their x values
        // differ.
        const bool stacked = dialog.Login()->x() == dialog.Schedule()->x();
        EXPECT_EQ(stacked, size.width() == 400) << size.width();
    }
}

} // namespace
