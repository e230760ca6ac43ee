/*
 * Answers Win32-style requests for boxes, clipboard, folder choice and tray icons with Qt widgets.
 * Message box flags are translated into Qt buttons and an icon, and the clicked button is
 * translated back into an id by IdOf. Blocking dialogs run between Modal(true) and Modal(false),
 * while a notification returns at once and frees itself later. Tray entries live in a map keyed by
 * owner window and id, with pictures registered beforehand through SetIcon.
 */
#include "platform/desktop/qt_desktop.h"

#include "platform/desktop/qt_countdown_dialog.h"
#include "platform/window/window.h"

#include <QApplication>
#include <QClipboard>
#include <QFileDialog>
#include <QGridLayout>
#include <QMessageBox>
#include <QSystemTrayIcon>

namespace platform {
namespace {

constexpr size_t kTipLength = 63;

struct ButtonMap {
    QMessageBox::StandardButton button;
    int id;
};

// Searched in both directions, so each button and each id appears once. A button that ButtonsOf
// can offer needs a row here, or IdOf would report it as IDCANCEL.
constexpr ButtonMap kButtons[] = {
    {QMessageBox::Ok, IDOK},       {QMessageBox::Cancel, IDCANCEL}, {QMessageBox::Abort, IDABORT},
    {QMessageBox::Retry, IDRETRY}, {QMessageBox::Ignore, IDIGNORE}, {QMessageBox::Yes, IDYES},
    {QMessageBox::No, IDNO},
};

QMessageBox::StandardButton ButtonOf(int id) {
    for (const auto& entry : kButtons) {
        if (entry.id == id)
            return entry.button;
    }
    return QMessageBox::NoButton;
}

int IdOf(QMessageBox::StandardButton button) {
    for (const auto& entry : kButtons) {
        if (entry.button == button)
            return entry.id;
    }
    return IDCANCEL;
}

QMessageBox::StandardButtons ButtonsOf(UINT flags) {
    // The flags pack several fields into one number, and the mask keeps only the button set:
    // MB_YESNO | MB_ICONQUESTION is 0x24, which leaves 0x4, MB_YESNO.
    switch (flags & MB_TYPEMASK) {
    case MB_OKCANCEL:
        return QMessageBox::Ok | QMessageBox::Cancel;
    case MB_ABORTRETRYIGNORE:
        return QMessageBox::Abort | QMessageBox::Retry | QMessageBox::Ignore;
    case MB_YESNOCANCEL:
        return QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
    case MB_YESNO:
        return QMessageBox::Yes | QMessageBox::No;
    case MB_RETRYCANCEL:
        return QMessageBox::Retry | QMessageBox::Cancel;
    default:
        return QMessageBox::Ok;
    }
}

QMessageBox::Icon IconOf(UINT flags) {
    switch (flags & MB_ICONMASK) {
    case MB_ICONERROR:
        return QMessageBox::Critical;
    case MB_ICONQUESTION:
        return QMessageBox::Question;
    case MB_ICONWARNING:
        return QMessageBox::Warning;
    case MB_ICONINFORMATION:
        return QMessageBox::Information;
    default:
        return QMessageBox::NoIcon;
    }
}

LPARAM MouseMessageOf(QSystemTrayIcon::ActivationReason reason) {
    switch (reason) {
    case QSystemTrayIcon::DoubleClick:
        return WM_LBUTTONDBLCLK;
    case QSystemTrayIcon::Context:
        return WM_RBUTTONDOWN;
    case QSystemTrayIcon::Trigger:
        return WM_LBUTTONDOWN;
    // Zero stands for a click the owner is not told about, such as a middle click; AddTrayIcon
    // posts nothing then.
    default:
        return 0;
    }
}

} // namespace

std::string TrayTip(const std::string& tip) {
    return tip.size() > kTipLength ? tip.substr(0, kTipLength) : tip;
}

// Defined here rather than in the header, where QSystemTrayIcon is only declared: destroying the
// unique_ptrs in trays_ needs the complete type.
QtDesktop::QtDesktop() = default;
QtDesktop::~QtDesktop() = default;

void QtDesktop::SetIcon(UINT resource, const QIcon& icon) {
    icons_[resource] = icon;
}

QWidget* QtDesktop::Parent() const {
    // The QPointer turns null when the anchor is destroyed, and a hidden anchor is passed over
    // too; the dialog then opens without a parent.
    return anchor_ && anchor_->isVisible() ? anchor_.data() : nullptr;
}

void QtDesktop::Modal(bool on) const {
    if (modalObserver_)
        modalObserver_(on);
}

namespace {

/// A box with a short text is narrower than its caption, which the window manager then
/// cuts ("Tar… ick"): a spacer keeps it as wide as the caption and the title bar's
/// buttons. The box sizes itself from its layout, so a minimum width of the box would be
/// overruled.
void KeepTitleVisible(QMessageBox& box) {
    auto* grid = qobject_cast<QGridLayout*>(box.layout());
    if (grid == nullptr)
        return;
    constexpr int kTitleBarButtons = 140;
    const int width = box.fontMetrics().horizontalAdvance(box.windowTitle()) + kTitleBarButtons;
    // The spacer takes a new row below the last and spans every column, so it widens the whole
    // grid; the layout owns it from here. A caption 200 pixels wide asks for 340.
    grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Minimum, QSizePolicy::Fixed),
                  grid->rowCount(), 0, 1, grid->columnCount());
}

} // namespace

int QtDesktop::MessageBox(const std::string& text, const std::string& caption, UINT flags) {
    QMessageBox box(IconOf(flags), QString::fromStdString(caption), QString::fromStdString(text),
                    ButtonsOf(flags), Parent());
    box.setDefaultButton(ButtonOf(DefaultButton(flags)));
    KeepTitleVisible(box);
    // Escape and the title bar's close button need a button to stand for: the only one, or else
    // Cancel. Yes/No and Abort/Retry/Ignore have neither, so Qt's own rule applies.
    if (box.buttons().size() == 1)
        box.setEscapeButton(box.buttons().front());
    else if (QAbstractButton* cancel = box.button(QMessageBox::Cancel))
        box.setEscapeButton(cancel);
    Modal(true);
    box.exec();
    Modal(false);
    QAbstractButton* clicked = box.clickedButton();
    return clicked == nullptr ? IDCANCEL : IdOf(box.standardButton(clicked));
}

int QtDesktop::TimedMessageBox(CountdownBox& box) {
    QtCountdownDialog dialog(box, Parent());
    Modal(true);
    dialog.exec();
    Modal(false);
    return box.Result();
}

void QtDesktop::Notification(std::unique_ptr<CountdownBox> box) {
    // The dialog owns the box from now on and deletes both when the box ends.
    CountdownBox* owned = box.release();
    auto* dialog = new QtCountdownDialog(*owned, Parent());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(dialog, &QDialog::finished, dialog, [dialog] { dialog->close(); });
    // destroyed is emitted by the QObject base after the dialog's own destructor has run, so the
    // box is still there during it. A parent that deletes the dialog triggers this too.
    QObject::connect(dialog, &QObject::destroyed, [owned] { delete owned; });
    dialog->setModal(false);
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
}

bool QtDesktop::GetClipboardText(std::string& text) {
    QClipboard* clipboard = QApplication::clipboard();
    if (clipboard == nullptr)
        return false;
    // A clipboard holding no text gives an empty string and still true; false means there is no
    // clipboard object, and leaves text untouched.
    text = clipboard->text().toStdString();
    return true;
}

bool QtDesktop::SetClipboardText(const std::string& text) {
    QClipboard* clipboard = QApplication::clipboard();
    if (clipboard == nullptr)
        return false;
    clipboard->setText(QString::fromStdString(text));
    return true;
}

bool QtDesktop::BrowseForFolder(const std::string& title, std::string& path) {
    Modal(true);
    // path is the folder the chooser starts in; a cancelled chooser returns an empty string, and
    // path then keeps its value.
    const QString chosen =
        QFileDialog::getExistingDirectory(Parent(), QString::fromStdString(title),
                                          QString::fromStdString(path), QFileDialog::ShowDirsOnly);
    Modal(false);
    if (chosen.isEmpty())
        return false;
    path = chosen.toStdString();
    return true;
}

void QtDesktop::Apply(QSystemTrayIcon& tray, const TrayIcon& icon) const {
    auto found = icons_.find(icon.iconResource);
    tray.setIcon(found != icons_.end() ? found->second : QIcon());
    tray.setToolTip(QString::fromStdString(TrayTip(icon.tip)));
}

bool QtDesktop::HasTray() {
    return QSystemTrayIcon::isSystemTrayAvailable();
}

bool QtDesktop::AddTrayIcon(const TrayIcon& icon) {
    auto key = std::make_pair(icon.owner, icon.id);
    // Different owner windows may use the same id, but a second add for one pair is refused and
    // leaves the first entry as it is.
    if (trays_.count(key) != 0)
        return false;
    auto tray = std::make_unique<QSystemTrayIcon>();
    Apply(*tray, icon);
    const HWND owner = icon.owner;
    const UINT id = icon.id;
    const UINT message = icon.callbackMessage;
    QObject::connect(tray.get(), &QSystemTrayIcon::activated,
                     [owner, id, message](QSystemTrayIcon::ActivationReason reason) {
                         if (LPARAM mouse = MouseMessageOf(reason))
                             PostMessage(owner, message, id, mouse);
                     });
    tray->show();
    trays_[key] = std::move(tray);
    return true;
}

bool QtDesktop::ModifyTrayIcon(const TrayIcon& icon) {
    auto found = trays_.find({icon.owner, icon.id});
    if (found == trays_.end())
        return false;
    // Only the picture and the tip change; clicks keep using the callback message captured in
    // AddTrayIcon.
    Apply(*found->second, icon);
    return true;
}

bool QtDesktop::DeleteTrayIcon(HWND owner, UINT id) {
    // Erasing destroys the QSystemTrayIcon, which takes it off the screen and drops its click
    // connection; a pointer from TrayIconOf is invalid from then on.
    return trays_.erase({owner, id}) != 0;
}

QSystemTrayIcon* QtDesktop::TrayIconOf(HWND owner, UINT id) const {
    auto found = trays_.find({owner, id});
    return found == trays_.end() ? nullptr : found->second.get();
}

} // namespace platform
