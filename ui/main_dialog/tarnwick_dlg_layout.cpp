// The main dialog's window: placement per screen resolution, list column widths, and the
// window events (minimize and close hide to the tray, moves and resizes are stored).
#include "ui/main_dialog/tarnwick_dlg.h"

#include "app/lib_registry.h"
#include "app/options.h"
#include "ui/main_dialog/column_widths.h"
#include "pagekit/base_page.h"
#include "pagekit/messages.h"
#include "pagekit/screen.h"
#include "ui/main_dialog/placement.h"
#include "ui/tray/toolbar_wnd.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QScreen>
#include <QTimer>

#include <climits>

namespace {

constexpr const char* kPlacementKey = "\\Main Dialog";
constexpr const char* kColumnWidthsValue = "ColumnWidths";

// Leaves `value` untouched when the number cannot be read.
bool ReadInt(CLibRegistry& key, const char* name, int& value) {
    int32_t number = 0;
    if (!key.ReadNumber(name, number))
        return false;
    value = number;
    return true;
}

} // namespace

// The screen size is part of the key, so each resolution has a layout of its own, and the key must
// be asked for anew rather than kept across a resolution change.
std::string CTarnwickDlg::LayoutKey() const {
    return std::string(kSettingsRoot) + ScreenSizeText();
}

void CTarnwickDlg::SaveWindowPlacement() {
    CLibRegistry key;
    if (!key.Open(platform::HKEY_CURRENT_USER, LayoutKey() + kPlacementKey, true, false))
        return;
    const bool zoomed = isMaximized();
    key.WriteFlag("zoom", zoomed);
    if (zoomed)
        return; // the normal position keeps its former values
    // geometry() leaves out the window frame, and so does setGeometry() on restoring. Mixing in a
    // frame position would shift the window at each start.
    const QRect rect = geometry();
    key.WriteNumber("left", static_cast<int32_t>(rect.left()));
    key.WriteNumber("top", static_cast<int32_t>(rect.top()));
    key.WriteNumber("width", static_cast<int32_t>(rect.width()));
    key.WriteNumber("height", static_cast<int32_t>(rect.height()));
}

// All four numbers are needed: if one is missing, the window is not moved, the pages load nothing
// and the result is false.
bool CTarnwickDlg::RestoreWindowPlacement() {
    CLibRegistry key;
    if (!key.OpenRead(platform::HKEY_CURRENT_USER, LayoutKey() + kPlacementKey))
        return false;
    bool zoom = false;
    key.ReadFlag("zoom", zoom);
    int left = 0, top = 0, width = 0, height = 0;
    if (!ReadInt(key, "left", left) || !ReadInt(key, "top", top) || !ReadInt(key, "width", width) ||
        !ReadInt(key, "height", height))
        return false;
    QScreen* primary = QGuiApplication::primaryScreen();
    if (primary == nullptr)
        return false;
    QList<QRect> screens;
    for (QScreen* screen : QGuiApplication::screens())
        screens.push_back(screen->availableGeometry());
    // A width or height beyond any screen is cut, a negative one raised to the minimum.
    const QRect stored(left, top, std::max(0, width), std::max(0, height));
    // The normal position is set before the window is maximized, so that leaving the maximized
    // state brings it back there.
    setGeometry(PlaceOnScreens(stored, screens, primary->availableGeometry()));
    if (zoom)
        setWindowState(windowState() | Qt::WindowMaximized);
    // Only reached once a placement was found and applied.
    for (CBasePage* page : pages_)
        page->LoadSettings();
    if (toolbar_ != nullptr)
        toolbar_->RestorePosition();
    return true;
}

// Widths are stored by logical column, as LoadColumnWidths applies them, so columns the user has
// dragged elsewhere keep their own width.
void CTarnwickDlg::SaveColumnWidths(const std::string& key, QHeaderView& header) {
    std::vector<int> widths;
    for (int column = 0; column < header.count(); ++column)
        widths.push_back(header.sectionSize(column));
    CLibRegistry registry;
    if (registry.Open(platform::HKEY_CURRENT_USER, key, true, false))
        registry.WriteText(kColumnWidthsValue, FormatColumnWidths(widths));
}

bool CTarnwickDlg::LoadColumnWidths(const std::string& key, QHeaderView& header) {
    CLibRegistry registry;
    std::string text;
    if (!registry.OpenRead(platform::HKEY_CURRENT_USER, key) ||
        !registry.ReadText(kColumnWidthsValue, text))
        return false;
    const std::vector<int> widths = ParseColumnWidths(text);
    // Stops at the shorter of the two lists: three stored widths and five columns set the first
    // three and leave the others. The result is true once at least one column was set.
    int column = 0;
    for (; column < header.count() && column < static_cast<int>(widths.size()); ++column)
        header.resizeSection(column, widths[column]);
    return column > 0;
}

// A window not yet set up, shut down, hidden or minimized is skipped, so that its passing geometry
// does not replace the stored one.
void CTarnwickDlg::OnMoveOrResizeEnd() {
    if (!initialized_ || shutDown_ || !isVisible() || isMinimized())
        return;
    SaveWindowPlacement();
    for (CBasePage* page : pages_)
        page->SaveSettings();
}

// The window stays where it is and its present place is stored, while the pages load their
// settings again.
void CTarnwickDlg::OnDisplayChange() {
    if (!initialized_ || shutDown_)
        return;
    SaveWindowPlacement();
    for (CBasePage* page : pages_)
        page->LoadSettings();
    if (toolbar_ != nullptr)
        toolbar_->SavePosition();
}

void CTarnwickDlg::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    // start() restarts a running timer, so the stream of events during a drag puts the timeout off
    // until they stop, instead of storing at every step.
    moveEnd_.start();
}

void CTarnwickDlg::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    moveEnd_.start();
}

void CTarnwickDlg::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange && isMinimized() && !closing_) {
        // Minimizing hides to the tray; the window comes back in its normal state.
        QTimer::singleShot(0, this, [this] {
            // Runs from the event loop, after the state change has been dealt with. Only the
            // minimized bit is cleared, so a window that was maximized before stays so.
            setWindowState(windowState() & ~Qt::WindowMinimized);
            HideToTray();
        });
    }
}

void CTarnwickDlg::closeEvent(QCloseEvent* event) {
    // Only the Close command or the shutdown lets the window really close.
    if (closing_ || shutDown_) {
        event->accept();
        return;
    }
    // Refused in both cases below: with quitOnClose the program ends through the posted quit, not
    // through this event.
    event->ignore();
    if (TheOptions().quitOnClose)
        OnCommand(cmd::Close);
    else
        HideToTray();
}

// Keys that the focused child leaves unhandled arrive here. These three are accepted without
// calling the base class, so they go no further.
void CTarnwickDlg::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Escape:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        event->accept(); // neither ends the program
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}
