/*
 * Binds check boxes and number edits to members of an options object through pointers to members,
 * so that loading, storing, checking and copying are plain loops over two lists. A derived page
 * fills the lists with AddCheck and AddSpin, then AttachOptions supplies the object and shows its
 * values. Until then ToControls and FromControls do nothing. Separately, FitWidth switches the
 * registered rows between side by side and stacked.
 */
#include "ui/options/base_options_page.h"

#include <QBoxLayout>

#include "app/errors/error_reporting.h"
#include "app/options.h"
#include "prefetch/page/spin_edit.h"

#include <QCheckBox>
#include <QLineEdit>

CBaseOptionsPage::CBaseOptionsPage(const QString& title, QWidget* parent)
    : QWidget(parent), title_(title) {}

void CBaseOptionsPage::AttachOptions(COptions* options) {
    options_ = options;
    ToControls();
}

void CBaseOptionsPage::ToControls() {
    if (options_ == nullptr)
        return;
    for (const auto& flag : flags_)
        flag.button->setChecked(options_->*flag.setting != 0);
    for (const auto& number : numbers_)
        number.spin->SetPos(options_->*number.setting);
}

void CBaseOptionsPage::FromControls() {
    if (options_ == nullptr)
        return;
    for (const auto& flag : flags_)
        options_->*flag.setting = flag.button->isChecked() ? 1 : 0;
    for (const auto& number : numbers_) {
        int value = 0;
        if (number.spin->GetPos(value))
            options_->*number.setting = value;
    }
}

// Stops at the first bad edit, so the user sees one message at a time. Disabled edits are skipped,
// since the user could not correct them.
bool CBaseOptionsPage::Validate() {
    for (const auto& number : numbers_) {
        int value = 0;
        if (number.spin->isEnabled() && !number.spin->GetPos(value))
            return Refuse(number.spin, InvalidNumberText(number.name, *number.spin));
    }
    return true;
}

// Works on the two objects alone and leaves the controls as they are; call ToControls afterwards
// to show the new values.
void CBaseOptionsPage::CopyEdited(const COptions& from, COptions& to) const {
    for (const auto& flag : flags_)
        to.*flag.setting = from.*flag.setting;
    for (const auto& number : numbers_)
        to.*number.setting = from.*number.setting;
}

QCheckBox* CBaseOptionsPage::AddCheck(const QString& text, uint8_t COptions::*setting) {
    auto* box = new QCheckBox(text, this);
    flags_.push_back({box, setting});
    return box;
}

CSpinEdit* CBaseOptionsPage::AddSpin(int low, int high, int32_t COptions::*setting,
                                     const QString& name) {
    auto* spin = new CSpinEdit(low, high, this);
    spin->setAccessibleName(PlainLabel(name));
    numbers_.push_back({spin, setting, name});
    return spin;
}

bool CBaseOptionsPage::Refuse(QWidget* focus, const std::string& text) {
    ShowMessage(text, platform::MB_OK | platform::MB_ICONERROR);
    if (focus != nullptr) {
        focus->setFocus();
        if (auto* spin = qobject_cast<CSpinEdit*>(focus))
            spin->selectAll();
        else if (auto* edit = qobject_cast<QLineEdit*>(focus))
            edit->selectAll();
    }
    return false;
}

// The row has no parent yet: the page must add it to its own layout, and before the first
// FitWidth, because the width needed is measured only then.
QBoxLayout* CBaseOptionsPage::AddFlowingRow() {
    auto* row = new QBoxLayout(QBoxLayout::LeftToRight);
    flowingRows_.push_back(row);
    return row;
}

void CBaseOptionsPage::FitWidth(int width) {
    if (flowingRows_.empty())
        return;
    // Zero means not measured yet. The rows start left to right and turn only below, so this first
    // measure is the wide one; measured while stacked, it would come out too small. With 520
    // measured, a width of 519 stacks the rows and 520 does not.
    if (wideWidth_ == 0) // measured once, with every row side by side
        wideWidth_ = minimumSizeHint().width();
    const auto direction = width < wideWidth_ ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight;
    bool changed = false;
    for (QBoxLayout* row : flowingRows_) {
        if (row->direction() != direction) {
            row->setDirection(direction);
            changed = true;
        }
    }
    // The page's own layout keeps the measures of the old direction until told.
    if (changed && layout() != nullptr)
        layout()->invalidate();
}
