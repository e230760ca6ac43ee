/*
 * Builds the Optimize tab and keeps its two halves current: the TCP/IP settings, read through a
 * CTcpipOptimizator, and the state of the host name cache, put together from the options, the
 * hosts worker and the file on disk. The constructor builds the widgets first and fills them
 * afterwards, because both refresh methods write through pointers that the builders set. A button
 * press runs the optimizer, reports the outcome and then reads the settings back, so the boxes
 * show what is stored and not what was asked for. The hosts half is redrawn on the minute tick,
 * and on the second tick until a refusal has been shown.
 */
#include "optimize/page/page_optimizer.h"

#include "app/errors/error_reporting.h"
#include "app/options.h"
#include "optimize/host_array.h"
#include "optimize/hosts_thread.h"
#include "optimize/tcpip_optimizator.h"
#include "platform/kernel/file.h"
#include "pagekit/empty_hint.h"
#include "resources/string_table.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <sys/stat.h>

namespace {

// Numbers of string-table entries. The texts are found by number alone, so a change here needs the
// same change in the table.
constexpr unsigned kOptimizeFailed = 300;
constexpr unsigned kOptimized = 301;
constexpr unsigned kRestored = 302;
constexpr unsigned kRestoreFailed = 303;
constexpr unsigned kNameColumn = 377;
constexpr unsigned kMtuColumn = 378;
constexpr unsigned kNotOptimizedText = 379;
constexpr unsigned kOptimizedText = 380;
constexpr unsigned kNotDetected = 381;
constexpr unsigned kDetected = 382;
constexpr unsigned kLanWarning = 383;
// In pixels; FillAdapters applies it after fitting the column to its contents.
constexpr int kMinMtuColumnWidth = 80;

QString Text(unsigned id) {
    return QString::fromStdString(resources::LoadString(id));
}

/// "%s: %s" over a string-table text and a reason.
std::string Joined(unsigned id, const std::string& reason) {
    return resources::LoadString(id) + ": " + reason;
}

} // namespace

QString SettingText(int32_t value) {
    if (value == -1)
        return QStringLiteral("default");
    // The optimizer keeps a registry DWORD in a signed field, and the cast gives back its unsigned
    // value: 2144 shows as 2144, a stored -2 as 4294967294. The one DWORD that cannot be shown is
    // 4294967295, since it has the same bits as -1.
    return QString::number(static_cast<uint32_t>(value));
}

QString CPageOptimizer::Title() {
    return tr("Optimize");
}

// The page owns the optimizer but only borrows the worker, which therefore has to outlive the
// page.
CPageOptimizer::CPageOptimizer(QWidget* parent, std::unique_ptr<CTcpipOptimizator> optimizer,
                               CHostsThread* hosts)
    : CBasePage(Title(), parent),
      optimizer_(optimizer ? std::move(optimizer) : CTcpipOptimizator::ForThisSystem()),
      hosts_(hosts != nullptr ? hosts : &TheHostsThread()) {
    auto* content = new QWidget;
    auto* layout = new QVBoxLayout(content);
    layout->addWidget(BuildTcpip(), 1);
    layout->addWidget(BuildHosts());

    SetScrolledContent(content);
    // Both refreshes show or hide labels or set their text, so they wait until the layouts have
    // given each widget a parent: setVisible(true) on a widget without one would open it as a
    // window of its own.
    RefreshTcpip();
    RefreshHosts();
}

CPageOptimizer::~CPageOptimizer() = default;

// The grid belongs to no widget yet when this runs, so caption and box have no parent here;
// BuildTcpip gives them one when it adds the grid's layout to the group box.
QLineEdit* CPageOptimizer::AddBox(QGridLayout& grid, int row, const QString& label) {
    auto* caption = new QLabel(label);
    auto* edit = new QLineEdit;
    edit->setReadOnly(true);
    // Wide enough for the longest text it shows.
    edit->setFixedWidth(edit->fontMetrics().horizontalAdvance(Text(kNotOptimizedText)) + 16);
    caption->setBuddy(edit);
    grid.addWidget(caption, row, 0);
    grid.addWidget(edit, row, 1);
    return edit;
}

QWidget* CPageOptimizer::BuildTcpip() {
    auto* group = new QGroupBox(tr("TCP/IP settings"));
    // The six values in one column beside the adapter list, so that a narrow window still
    // shows every value whole.
    auto* grid = new QGridLayout;
    system_ = AddBox(*grid, 0, tr("System:"));
    lan_ = AddBox(*grid, 1, tr("LAN:"));
    window_ = AddBox(*grid, 2, tr("Receive Window"));
    ttl_ = AddBox(*grid, 3, tr("Time To Live"));
    pmtu_ = AddBox(*grid, 4, tr("PMTUDiscovery"));
    blackHole_ = AddBox(*grid, 5, tr("PMTUBHDetect"));
    // The boxes fill rows 0 to 5; the empty row 6 takes the spare height, so that they stay
    // together at the top.
    grid->setRowStretch(6, 1);

    adapters_ = new QTreeWidget;
    adapters_->setRootIsDecorated(false);
    adapters_->setHeaderLabels({Text(kNameColumn), Text(kMtuColumn)});
    adapters_->setMinimumSize(120, 60);
    // Vertically the list's own size hint is ignored: it takes the height that is left over and
    // can shrink to the 60 pixels set above, without making the page taller.
    adapters_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Ignored);
    auto* listLabel = new QLabel(tr("Dialup Adapters"));
    listLabel->setBuddy(adapters_);
    // The hint lies on the viewport, over the area where rows would be; FillAdapters shows it only
    // while there are none.
    adaptersHint_ = AddEmptyHint(adapters_->viewport(),
                                 tr("No dial-up (PPP) adapter is set up on this computer."));
    auto* list = new QVBoxLayout;
    list->addWidget(listLabel);
    list->addWidget(adapters_, 1);

    auto* top = new QHBoxLayout;
    top->addLayout(grid);
    top->addSpacing(8);
    top->addLayout(list, 1);

    auto* optimize = new QPushButton(tr("&Optimize"));
    auto* restore = new QPushButton(tr("&Restore defaults"));
    connect(optimize, &QPushButton::clicked, this, &CPageOptimizer::OnOptimize);
    connect(restore, &QPushButton::clicked, this, &CPageOptimizer::OnRestore);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(optimize);
    buttons->addWidget(restore);
    buttons->addStretch(1);

    // Before Optimize is pressed the user reads what it will change on the system, and
    // what the system runs with now (the registry's values above take effect at the boot).
    planned_ = new QLabel;
    planned_->setWordWrap(true);
    planned_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto* layout = new QVBoxLayout(group);
    layout->addLayout(top, 1);
    layout->addWidget(planned_);
    layout->addLayout(buttons);
    return group;
}

QWidget* CPageOptimizer::BuildHosts() {
    auto* group = new QGroupBox(tr("Host name cache"));
    hostsFile_ = new QLabel;
    hostsFile_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    hostsState_ = new QLabel;
    hostsState_->setWordWrap(true);
    // This label can hold the command that grants write access, which the user needs to copy.
    hostsState_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto* layout = new QVBoxLayout(group);
    layout->addWidget(hostsFile_);
    layout->addWidget(hostsState_);
    return group;
}

void CPageOptimizer::RefreshTcpip() {
    optimizer_->Refresh();
    system_->setText(Text(optimizer_->IsNotOptimized() ? kNotOptimizedText : kOptimizedText));
    lan_->setText(Text(optimizer_->IsLanPresent() ? kDetected : kNotDetected));
    window_->setText(SettingText(optimizer_->GetSetting(CTcpipOptimizator::ReceiveWindow)));
    ttl_->setText(SettingText(optimizer_->GetSetting(CTcpipOptimizator::DefaultTtl)));
    pmtu_->setText(SettingText(optimizer_->GetSetting(CTcpipOptimizator::PmtuDiscovery)));
    blackHole_->setText(
        SettingText(optimizer_->GetSetting(CTcpipOptimizator::PmtuBlackHoleDetect)));
    FillAdapters();
    // The preview must be given the same two numbers as OnOptimize passes on, or the user would
    // read about other changes than the button makes. With an MTU of 576 and a multiplier of 4 the
    // receive window is (576 - 40) x 4 = 2144.
    QString planned = QString::fromStdString(optimizer_->PlannedChanges(
        CTcpipOptimizator::kPageMtu, CTcpipOptimizator::kPageWindowMultiplier));
    const QString running = QString::fromStdString(optimizer_->InEffect()).trimmed();
    // Each line is indented under the heading: "a\nb" becomes "    a\n    b". Nothing is put
    // between the planned text and the heading, so the planned text has to end with its own line
    // break.
    if (!running.isEmpty())
        planned += tr("In effect now:\n") + "    " + QString(running).replace("\n", "\n    ");
    planned_->setText(planned.trimmed());
    // With nothing planned and nothing known to be in effect, the label is hidden and takes no
    // room in the layout.
    planned_->setVisible(!planned_->text().isEmpty());
}

void CPageOptimizer::FillAdapters() {
    adapters_->clear();
    for (const auto& adapter : optimizer_->GetAdapters()) {
        // Naming the tree as the parent appends the row and hands it over; clear() above deletes
        // the rows of the previous fill.
        auto* row = new QTreeWidgetItem(adapters_);
        row->setText(0, QString::fromStdString(adapter->name));
        row->setText(1, SettingText(adapter->mtu));
    }
    adaptersHint_->setVisible(adapters_->topLevelItemCount() == 0);
    adapters_->resizeColumnToContents(0);
    adapters_->resizeColumnToContents(1);
    // Fitting to contents can leave the column very narrow when the values are short: a fitted
    // width of 55 is raised to 80, one of 95 stays.
    if (adapters_->columnWidth(1) < kMinMtuColumnWidth)
        adapters_->setColumnWidth(1, kMinMtuColumnWidth);
}

void CPageOptimizer::OnOptimize() {
    // The warning comes before anything is written, but has only an OK button: it tells the user
    // that the settings shared with the LAN are left out, and Optimize runs once it is closed.
    if (optimizer_->SparesLan())
        ShowMessageId(kLanWarning, platform::MB_OK, platform::MB_ICONWARNING);
    ShowOutcome(
        optimizer_->Optimize(CTcpipOptimizator::kPageMtu, CTcpipOptimizator::kPageWindowMultiplier),
        kOptimized, kOptimizeFailed);
}

void CPageOptimizer::OnRestore() {
    ShowOutcome(optimizer_->RestoreDefaults(), kRestored, kRestoreFailed);
}

// The error text is read before RefreshTcpip, because detecting adapters and reading settings can
// record an error of their own. The refresh follows a failure too, since a failed restore may
// already have deleted the registry values.
void CPageOptimizer::ShowOutcome(bool done, unsigned doneText, unsigned failedText) {
    if (done)
        ShowMessageId(doneText, platform::MB_OK, platform::MB_ICONINFORMATION);
    else
        ShowMessage(Joined(failedText, optimizer_->GetLastError()),
                    platform::MB_OK | platform::MB_ICONERROR);
    RefreshTcpip();
}

// RefreshHosts fills shownHostsState_ only when it shows a refusal, and nothing empties it, so
// after the first one later redraws are left to OnMinute. While the option is off it stays empty;
// once the option is turned on, the next tick shows a refusal already known.
void CPageOptimizer::OnSecond() {
    // The worker finds out at its start whether it may write the file; show that as soon
    // as it knows.
    if (!hosts_->GetAccessProblem().empty() && shownHostsState_.isEmpty())
        RefreshHosts();
}

void CPageOptimizer::OnMinute() {
    RefreshHosts();
}

namespace {

/// Whether the path names a regular file itself (a symbolic link is not followed): only
/// such a file may be given the user's access right, since a grant on a link would reach
/// whatever file it points to.
bool IsPlainFile(const std::string& path) {
    struct stat info {};
    // A path that does not exist fails lstat and counts as not plain, just like a folder or a
    // link, so RefreshHosts then asks for another file instead of offering the command.
    return ::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

} // namespace

void CPageOptimizer::RefreshHosts() {
    const std::string path = TheOptions().hostsFile;
    hostsFile_->setText(tr("Hosts file: %1").arg(QString::fromStdString(path)));
    QString state;
    // One copy serves the tests and the message, so they agree even if the worker changes its
    // answer meanwhile.
    const std::string problem = hosts_->GetAccessProblem();
    // The order of the cases matters: a switched-off optimizer hides any refusal, and a refusal is
    // told before the file is looked at, since a count of names would suggest that the cache
    // works.
    if (!TheOptions().useHostsOptimizer) {
        state = tr("The hosts optimizer is off (Options, \"Optimize hosts file\").");
    } else if (!problem.empty() && IsPlainFile(path)) {
        // Both texts go into one arg() call, which replaces the markers in a single pass; with
        // chained calls a "%2" inside the problem text would be replaced as well.
        state = tr("Host names are not cached, because the program may not write the hosts "
                   "file: %1\nThe command that grants it:\n%2")
                    .arg(QString::fromStdString(problem),
                         QString::fromStdString(HostsGrantCommand(path)));
        // Tells OnSecond that the refusal is on screen.
        shownHostsState_ = state;
    } else if (!problem.empty()) {
        state = tr("Host names are not cached, because the program may not write the hosts "
                   "file: %1\nChoose a regular file as the hosts file (Options, Optimize).")
                    .arg(QString::fromStdString(problem));
        shownHostsState_ = state;
    } else if (!platform::FileExists(path)) {
        // A missing file is an ordinary state here, not an error: nothing has been stored yet.
        state = tr("No host name is kept in the hosts file yet.");
    } else {
        // Read afresh from the disk into an array of its own, so the count is that of the file at
        // this moment; when loading fails, the reason takes the place of the count.
        CHostArray hosts;
        hosts.SetPath(path);
        const bool read = hosts.Load();
        state = read ? tr("Host names of your bookmarks kept in the hosts file: %1")
                           .arg(hosts.EntryNames().size())
                     : QString::fromStdString(hosts.GetError());
    }
    hostsState_->setText(state);
}
