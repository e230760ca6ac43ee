#include "ui/performance/page_performance.h"

#include "app/errors/error_reporting.h"
#include "prefetch/page/live_prefetchers.h"
#include "prefetch/prefetcher.h"
#include "resources/string_table.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr unsigned kResetQuestion = 229;
constexpr unsigned kExplanation = 375;

/// A text of the string table with the line breaks of this platform.
QString PlainText(unsigned id) {
    QString text = QString::fromStdString(resources::LoadString(id));
    // Drops the carriage returns and keeps the line feeds, so "a\r\nb" becomes "a\nb".
    text.remove(QLatin1Char('\r'));
    return text;
}

} // namespace

int PrefetchedRatio(uint32_t hits, uint32_t userPages) {
    // Also keeps the division below from dividing by zero.
    if (userPages == 0)
        return 0;
    // Multiplied in 64 bits, as hits * 100 no longer fits 32 bits from 42,949,673 hits on. The
    // division rounds down: 2 hits on 3 pages give 66.
    const uint64_t percent = uint64_t{hits} * 100 / userPages;
    // Hits can exceed the pages counted: 5 hits on 4 pages make 125, which is cut to 100, the
    // upper end of the bar.
    return static_cast<int>(std::min<uint64_t>(percent, 100));
}

QString CPagePerformance::Title() {
    return tr("Performance");
}

CPagePerformance::CPagePerformance(QWidget* parent) : CBasePage(Title(), parent) {
    auto* content = new QWidget;
    auto* figures = new QGridLayout;
    pagesByProgram_ = AddFigure(*figures, 0, tr("Pages loaded by TW"));
    pagesByUser_ = AddFigure(*figures, 1, tr("Pages loaded by user"));
    hits_ = AddFigure(*figures, 2, tr("Prefetched hits"));
    speed_ = AddFigure(*figures, 3, tr("Page speed increase (sec)"));
    auto* reset = new QPushButton(tr("&Reset"), content);
    connect(reset, &QPushButton::clicked, this, &CPagePerformance::OnReset);
    figures->addWidget(reset, 4, 0, Qt::AlignLeft);
    figures->setColumnStretch(2, 1);

    auto* top = new QHBoxLayout;
    top->addLayout(figures, 1);
    top->addSpacing(16);
    top->addWidget(BuildRatio());

    auto* explanationLabel = new QLabel(tr("Explanation:"), content);
    explanation_ = new QPlainTextEdit(PlainText(kExplanation), content);
    explanation_->setReadOnly(true);
    explanation_->setMinimumHeight(48);
    explanationLabel->setBuddy(explanation_);

    auto* layout = new QVBoxLayout(content);
    layout->addLayout(top);
    layout->addWidget(explanationLabel);
    // The explanation takes the rest of the page, down to a small margin at the bottom.
    layout->addWidget(explanation_, 1);
    SetScrolledContent(content);
    Refresh();
}

// The caption and the edit are made without a parent. They become children of the content widget
// once the grid is part of its layout, so a grid that is never installed would leak them.
QLineEdit* CPagePerformance::AddFigure(QGridLayout& grid, int row, const QString& label) {
    auto* caption = new QLabel(label);
    auto* edit = new QLineEdit;
    edit->setReadOnly(true);
    edit->setMinimumWidth(60);
    edit->setMaximumWidth(140);
    caption->setBuddy(edit);
    grid.addWidget(caption, row, 0);
    grid.addWidget(edit, row, 1);
    return edit;
}

// Sets ratio_ as a side effect and returns the box around it, which gets its parent when the
// constructor's layout takes it.
QWidget* CPagePerformance::BuildRatio() {
    auto* box = new QWidget;
    ratio_ = new QProgressBar(box);
    ratio_->setOrientation(Qt::Vertical);
    // The same range that PrefetchedRatio returns, so its result can be set unchanged.
    ratio_->setRange(0, 100);
    ratio_->setValue(0);
    ratio_->setTextVisible(false);
    ratio_->setMinimumHeight(60);
    auto* scale = new QVBoxLayout;
    scale->addWidget(new QLabel(tr("100%"), box));
    // The stretch pushes the two labels apart, to the top and bottom ends of the bar.
    scale->addStretch(1);
    scale->addWidget(new QLabel(tr("0%"), box));
    auto* bar = new QHBoxLayout;
    bar->addLayout(scale);
    bar->addWidget(ratio_);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new QLabel(tr("Prefetched Ratio"), box), 0, Qt::AlignHCenter);
    layout->addLayout(bar, 1);
    return box;
}

void CPagePerformance::OnSecond() {
    Refresh();
}

void CPagePerformance::Refresh() {
    uint32_t byProgram = 0;
    uint32_t byUser = 0;
    uint32_t hits = 0;
    double speed = 0.0;
    for (CPrefetcher* prefetcher : ThePrefetchers()) {
        // The list may hold null entries; OnReset skips them as well.
        if (prefetcher == nullptr)
            continue;
        byProgram += prefetcher->GetPagesLoadedByProgram();
        byUser += prefetcher->GetPagesLoadedByUser();
        hits += prefetcher->GetPrefetchedHits();
        // The seconds saved are not added up: the largest value is shown, so 1.2 and 0.8 give 1.2.
        // As the start value is 0.0, a negative one never appears.
        speed = std::max(speed, prefetcher->GetPageSpeedIncrease());
    }
    pagesByProgram_->setText(QString::number(byProgram));
    pagesByUser_->setText(QString::number(byUser));
    hits_->setText(QString::number(hits));
    speed_->setText(QString::asprintf("%.1f", speed));
    // Taken from the sums, not as a mean of the single ratios: 9 hits on 10 pages and 0 on 90 give
    // 9 percent, not 45.
    ratio_->setValue(PrefetchedRatio(hits, byUser));
}

void CPagePerformance::OnReset() {
    // Any answer but Yes leaves the statistics as they are.
    if (ShowMessageId(kResetQuestion, platform::MB_YESNO, platform::MB_ICONWARNING) !=
        platform::IDYES)
        return;
    for (CPrefetcher* prefetcher : ThePrefetchers())
        if (prefetcher != nullptr)
            prefetcher->ResetStatistics();
    Refresh();
}
