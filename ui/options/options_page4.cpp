/*
 * Builds a page of two history check boxes and three bookmark rules, all tied to option members
 * through base class helpers. The constructor is all the code there is: the page overrides
 * nothing, so loading, storing and checking the values is left to the base class.
 */
#include "ui/options/options_page4.h"

#include "app/options.h"
#include "prefetch/page/spin_edit.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QVBoxLayout>

COptionsPage4::COptionsPage4(QWidget* parent) : CBaseOptionsPage(tr("Favorites"), parent) {
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(AddCheck(tr("&Track URL History"), &COptions::trackNavigatedHistory));
    layout->addWidget(
        AddCheck(tr("Automatically save Favorites"), &COptions::saveNavigatedHistory));

    // Each rule: its switch, the number it works with and the number's unit.
    const struct {
        QString check;
        uint8_t COptions::*flag;
        int32_t COptions::*number;
        QString unit;
    } rules[] = {
        {tr("&Move to bookmarks after"), &COptions::autoMoveToBookmarks,
         &COptions::hitsToMoveToBookmarks, tr("hits ")},
        {tr("&Delete bookmarks not used for"), &COptions::autoMoveFromBookmarks,
         &COptions::idleDaysToMoveFromBookmarks, tr("days")},
        {tr("Refresh bookmarks every"), &COptions::refreshBookmarks, &COptions::bookmarkRefreshDays,
         tr("days")},
    };
    auto* grid = new QGridLayout;
    int row = 0;
    for (const auto& rule : rules) {
        grid->addWidget(AddCheck(rule.check, rule.flag), row, 0);
        // The range starts at 1, so a rule is turned off by its check box and not by a zero. The
        // text of the check box also serves as the name passed for the number.
        grid->addWidget(AddSpin(1, 999, rule.number, rule.check), row, 1);
        grid->addWidget(new QLabel(rule.unit, this), row, 2);
        ++row;
    }
    // The empty column 3 takes the spare width and keeps the units beside their numbers.
    grid->setColumnStretch(3, 1);
    layout->addLayout(grid);
    layout->addStretch(1);
}
