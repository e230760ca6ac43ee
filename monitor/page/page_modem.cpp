#include "monitor/page/page_modem.h"

#include "monitor/modem_monitor.h"
#include "monitor/page/modem_chart.h"
#include "resources/string_table.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QVBoxLayout>

#include <cstdio>

namespace {

constexpr unsigned kDisconnected = 230;
constexpr unsigned kConnected = 231;

QString Text(unsigned id) {
    return QString::fromStdString(resources::LoadString(id));
}

} // namespace

QString CPageModem::Title() {
    return tr("Modem");
}

CPageModem::CPageModem(QWidget* parent, const CModemMonitor* monitor)
    : CBasePage(Title(), parent), monitor_(monitor ? *monitor : TheModemMonitor()) {
    state_ = new QGroupBox;
    auto* grid = new QGridLayout;
    kilobytes_ = AddBox(*grid, 0, tr("KBytes transferred"));
    maxSpeed_ = AddBox(*grid, 1, tr("Max speed, bps"));
    current_ = AddBox(*grid, 2, tr("Current speed, bps"));
    average_ = AddBox(*grid, 3, tr("Average speed, bps"));
    grid->setColumnStretch(1, 1);

    utilization_ = new QProgressBar(state_);
    utilization_->setOrientation(Qt::Vertical);
    utilization_->setRange(0, 100);
    utilization_->setTextVisible(false);
    utilization_->setAccessibleName(tr("Utilization"));
    auto* barColumn = new QVBoxLayout;
    barColumn->addWidget(utilization_, 1, Qt::AlignHCenter);
    barColumn->addWidget(new QLabel(tr("Utilization"), state_), 0, Qt::AlignHCenter);

    auto* top = new QHBoxLayout(state_);
    top->addLayout(grid, 1);
    top->addLayout(barColumn);

    auto* chartBox = new QGroupBox(tr("Modem Utilization Chart"));
    chart_ = new CModemChart(monitor_, chartBox);
    legend_ = new QLabel(tr("Above the dashed lines the line is busy: at 40 % prefetching "
                            "waits, at 80 % new downloads wait."),
                         chartBox);
    legend_->setWordWrap(true);
    auto* chartLayout = new QVBoxLayout(chartBox);
    chartLayout->setContentsMargins(4, 4, 4, 4);
    chartLayout->addWidget(chart_, 1);
    chartLayout->addWidget(legend_);

    // The chart takes what the figures leave, down to a few lines' height, so even the
    // smallest window shows the whole page without a scroll bar.
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(kMargin, kMargin, kMargin, kMargin);
    layout->addWidget(state_);
    layout->addWidget(chartBox, 1);
    Refresh();
}

// Adds a label in column 0 and its read-only box in column 1 of the row. The box belongs to
// state_, so the returned pointer is not the caller's to delete.
QLineEdit* CPageModem::AddBox(QGridLayout& grid, int row, const QString& label) {
    auto* box = new QLineEdit(state_);
    box->setReadOnly(true);
    box->setAlignment(Qt::AlignRight);
    box->setMinimumWidth(60);
    auto* text = new QLabel(label, state_);
    text->setBuddy(box);
    grid.addWidget(text, row, 0);
    grid.addWidget(box, row, 1);
    return box;
}

void CPageModem::OnSecond() {
    Refresh();
    chart_->Advance();
}

void CPageModem::Refresh() {
    if (monitor_.IsConnected()) {
        const long seconds = monitor_.ConnectionTime();
        char title[128];
        std::snprintf(title, sizeof title, "%s: %02ld:%02ld:%02ld",
                      resources::LoadString(kConnected).c_str(), seconds / 3600, seconds / 60 % 60,
                      seconds % 60);
        state_->setTitle(QString::fromUtf8(title));
    } else {
        state_->setTitle(Text(kDisconnected));
    }
    kilobytes_->setText(QString::number(monitor_.KilobytesTransferred()));
    maxSpeed_->setText(QString::number(monitor_.MaxSpeed()));
    current_->setText(QString::number(monitor_.CurrentSpeed()));
    average_->setText(QString::number(monitor_.AverageSpeed()));
    utilization_->setValue(static_cast<int>(monitor_.Utilization()));
    // The legend explains the dashed lines, which are drawn once the chart has samples;
    // until then the chart says itself why it is empty.
    legend_->setVisible(monitor_.SampleCount() > 0);
}
