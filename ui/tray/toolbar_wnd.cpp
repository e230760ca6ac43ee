/*
 * Puts a small always-on-top window with command buttons on the screen, some of which also take
 * dropped links. Clicks, accepted links and the close button are not handled here but posted as
 * messages to the owner window given to Create(). A drop is matched to its button, checked, and
 * handed over as a heap object. Moves restart a timer that writes the position to the registry,
 * from where RestorePosition() brings it back within the primary screen's bounds.
 */
#include "ui/tray/toolbar_wnd.h"

#include "app/errors/error_reporting.h"
#include "app/lib_registry.h"
#include "app/options.h"
#include "platform/window/window.h"
#include "resources/string_table.h"
#include "pagekit/drop_target.h"
#include "pagekit/messages.h"
#include "pagekit/screen.h"
#include "ui/tray/dropped_link_check.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QScreen>
#include <QToolBar>
#include <QToolButton>

#include <algorithm>

namespace {

constexpr int kFlashMs = 600;
constexpr int kMoveEndMs = 500;
constexpr size_t kShownUrlLength = 100;

// Saving and restoring both build the key here; ScreenSizeText() is part of it, so each value of
// that text has a position of its own.
std::string ToolbarKey() {
    return std::string(kSettingsRoot) + ScreenSizeText() + "\\ToolBar";
}

} // namespace

// The order matters: Create() fills buttons_ in the same order, and OnLinkDrop() finds a button's
// entry by its index. A drop code of 0 marks a button that takes no links.
const std::vector<CToolBarWnd::Button>& CToolBarWnd::Buttons() {
    static const std::vector<Button> buttons = {
        {cmd::ToolbarDownload, 262, ":/icons/download.svg", kDropDownload},
        {cmd::ToolbarViewZip, 266, ":/icons/view-zip.svg", kDropViewZip},
        {cmd::ToolbarAccelerate, 263, ":/icons/accelerate.svg", kDropAccelerate},
        {cmd::ToolbarMain, 264, ":/icons/main-dialog.svg", 0},
        {cmd::ToolbarOptions, 265, ":/icons/options.svg", 0},
    };
    return buttons;
}

CToolBarWnd::CToolBarWnd(QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint |
                          Qt::WindowTitleHint | Qt::WindowCloseButtonHint) {
    // A tool window: a title and a close button, no minimize or maximize; the buttons tell
    // what they do also while another window is active.
    setAttribute(Qt::WA_AlwaysShowToolTips);
    setWindowTitle(QString::fromStdString(resources::LoadString(102)));
    moveEnd_.setSingleShot(true);
    moveEnd_.setInterval(kMoveEndMs);
    connect(&moveEnd_, &QTimer::timeout, this, [this] { SavePosition(); });
}

// Runs while toolbar_, a child deleted later by the QWidget destructor, still exists.
CToolBarWnd::~CToolBarWnd() {
    if (dropTarget_ != nullptr)
        dropTarget_->Revoke();
}

// Call it once: every call appends to buttons_, whose indexes must keep matching Buttons().
bool CToolBarWnd::Create(platform::HWND owner, bool show) {
    if (owner == 0)
        return false;
    owner_ = owner;
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(6, 3, 6, 3);
    toolbar_ = new QToolBar(this);
    toolbar_->setIconSize(QSize(22, 20));
    for (const Button& button : Buttons()) {
        auto* tool = new QToolButton(toolbar_);
        tool->setIcon(QIcon(button.icon));
        tool->setToolTip(QString::fromStdString(resources::LoadString(button.tipId)));
        tool->setAutoRaise(true);
        const platform::UINT command = button.command;
        connect(tool, &QToolButton::clicked, this,
                [this, command] { platform::PostMessage(owner_, WM_COMMAND, command, 0); });
        toolbar_->addWidget(tool);
        buttons_.push_back(tool);
    }
    layout->addWidget(toolbar_);
    dropTarget_ = new CDropTargetEx(this);
    dropTarget_->Register(toolbar_, kDropText);
    dropTarget_->SetNotify(
        [this](const std::string& text, QPoint point) { OnLinkDrop(text, point); }, false);
    adjustSize();
    setFixedSize(sizeHint());
    // Moved while still hidden, so moveEvent() does not start the timer and a stored position is
    // not overwritten with 0, 0.
    move(0, 0);
    setVisible(show);
    return true;
}

QToolButton* CToolBarWnd::ButtonAt(int index) const {
    return index >= 0 && index < static_cast<int>(buttons_.size()) ? buttons_[index] : nullptr;
}

// True only when the link has been posted to the owner. A text that is no link is dropped
// silently, a refused scheme is reported to the user.
bool CToolBarWnd::OnLinkDrop(const std::string& text, QPoint point) {
    QWidget* hit = toolbar_->childAt(point);
    auto found = std::find(buttons_.begin(), buttons_.end(), hit);
    if (found == buttons_.end())
        return false;
    // A hit on the third button has index 2 and so gets the kDropAccelerate entry.
    const Button& button = Buttons()[found - buttons_.begin()];
    if (button.dropCode == 0)
        return false;
    std::string url;
    switch (CheckDroppedLink(text, url)) {
    case LinkVerdict::NotALink:
        return false;
    case LinkVerdict::BadScheme: {
        std::string shown = text.substr(0, kShownUrlLength);
        ShowNotification(resources::LoadString(242) + ": " + shown, platform::MB_ICONWARNING);
        return false;
    }
    case LinkVerdict::Accepted:
        break;
    }
    Flash(*found);
    // The receiver of the message owns the link once it is posted; when posting fails nobody else
    // will free it, so it is deleted here.
    auto* link = new CDroppedLink{button.dropCode, url};
    if (!platform::PostMessage(owner_, WM_TW_DROPPED_LINK, button.dropCode,
                               reinterpret_cast<platform::LPARAM>(link))) {
        delete link;
        return false;
    }
    return true;
}

void CToolBarWnd::Flash(QToolButton* button) {
    button->setDown(true);
    // The button is the timer's context object, so the call is dropped if the button is destroyed
    // within the 600 ms.
    QTimer::singleShot(kFlashMs, button, [button] { button->setDown(false); });
}

// The window never closes itself: the owner gets the same kind of command message as from a button
// click, and only without an owner is the window hidden directly.
void CToolBarWnd::closeEvent(QCloseEvent* event) {
    event->ignore();
    if (owner_ != 0)
        platform::PostMessage(owner_, WM_COMMAND, cmd::ToggleToolbar, 0);
    else
        hide();
}

void CToolBarWnd::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    // Each move starts the 500 ms again, so a drag is written once, after it has come to rest.
    if (isVisible())
        moveEnd_.start();
}

void CToolBarWnd::SavePosition() const {
    CLibRegistry key;
    if (!key.Open(platform::HKEY_CURRENT_USER, ToolbarKey(), true, false))
        return;
    // Negative coordinates are stored as 0, since the registry number is unsigned and -20 would
    // become 4294967276.
    key.WriteNumber("left", static_cast<uint32_t>(std::max(0, pos().x())));
    key.WriteNumber("top", static_cast<uint32_t>(std::max(0, pos().y())));
}

// Both numbers must be readable; otherwise the window stays where it is.
void CToolBarWnd::RestorePosition() {
    CLibRegistry key;
    uint32_t left = 0;
    uint32_t top = 0;
    if (!key.OpenRead(platform::HKEY_CURRENT_USER, ToolbarKey()) || !key.ReadNumber("left", left) ||
        !key.ReadNumber("top", top))
        return;
    QScreen* screen = QGuiApplication::primaryScreen();
    if (screen == nullptr)
        return;
    const QRect area = screen->geometry();
    // The cap keeps the conversion to int from turning negative: a stored 4294967295 becomes
    // 1048576, then 1820 on a screen 1920 wide, leaving 100 pixels to grab. The inner max keeps
    // the upper bound from falling below 0, which std::clamp does not allow.
    const int x = std::clamp(static_cast<int>(std::min<uint32_t>(left, 1u << 20)), 0,
                             std::max(0, area.width() - 100));
    const int y = std::clamp(static_cast<int>(std::min<uint32_t>(top, 1u << 20)), 0,
                             std::max(0, area.height() - 32));
    move(area.left() + x, area.top() + y);
}
