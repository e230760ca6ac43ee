/*
 * Sets two yes/no run settings for several tasks through three-state boxes. StateOf turns the
 * tasks' values into a box state, and Take turns the state back into a value when Apply runs. The
 * partial state stands for "no change" on the way back.
 */
#include "download/page/dialogs/dm_group_settings_dlg.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QVBoxLayout>

namespace {

// With values true and false the box is partial; with true and true it is checked. `value` counts
// just when the tasks agree.
Qt::CheckState StateOf(bool agree, bool value) {
    if (!agree)
        return Qt::PartiallyChecked;
    return value ? Qt::Checked : Qt::Unchecked;
}

// Leaves `value` alone for the partial state, so a task with true and one with false both keep
// what they have.
void Take(Qt::CheckState state, bool& value) {
    if (state != Qt::PartiallyChecked)
        value = state == Qt::Checked;
}

} // namespace

CDmGroupSettingsDlg::CDmGroupSettingsDlg(std::vector<std::shared_ptr<CDmTask>> tasks,
                                         QWidget* parent)
    : CDmGroupDlg(std::move(tasks), parent) {
    auto* group = new QGroupBox(tr("Set run settings:"));
    bestSite_ = new QCheckBox(tr("Ch&oose best site before run"));
    inform_ = new QCheckBox(tr("Inform when download complete"));
    // The third state can also be chosen by clicking, even when the tasks agree; OK then leaves
    // that setting as it is.
    bestSite_->setTristate(true);
    inform_->setTristate(true);
    auto* layout = new QVBoxLayout(group);
    layout->addWidget(bestSite_);
    layout->addWidget(inform_);
    SetContent(group);
    const auto& first = Infos().front();
    bestSite_->setCheckState(StateOf(AllAgree([](const DmTaskInfo& i) { return i.ChooseBestSite; }),
                                     first.ChooseBestSite));
    inform_->setCheckState(
        StateOf(AllAgree([](const DmTaskInfo& i) { return i.InformUser; }), first.InformUser));
}

void CDmGroupSettingsDlg::Apply() {
    const Qt::CheckState bestSite = bestSite_->checkState();
    const Qt::CheckState inform = inform_->checkState();
    ApplyToEach([&](DmTaskInfo& info) {
        Take(bestSite, info.ChooseBestSite);
        Take(inform, info.InformUser);
    });
}
