// The shell's own windows for `./run screenshots`: each built as its own top-level window.
#include "app/timeout_box.h"
#include "browser/ns/page/ns_handler_dialog.h"
#include "platform/desktop/qt_countdown_dialog.h"
#include "resources/string_table.h"
#include "ui/main_dialog/about_dlg.h"
#include "pagekit/screenshot_list.h"
#include "ui/startup/splash_screen.h"
#include "ui/tray/toolbar_wnd.h"
#include "ui/tray/tray_menu.h"

#include <QMessageBox>

namespace {

/// A countdown box that owns the rules it shows.
class CountdownShot : public platform::QtCountdownDialog {
  public:
    // The base is initialised before the member, so *box is read while the parameter still owns
    // the object. The move then changes only the owner, not the address, and the reference held by
    // the base stays good.
    explicit CountdownShot(std::unique_ptr<CTimeoutBox> box)
        : platform::QtCountdownDialog(*box), box_(std::move(box)) {}

  private:
    std::unique_ptr<CTimeoutBox> box_;
};

std::unique_ptr<QWidget> Countdown(const std::string& text, int buttons, int icon, bool check) {
    auto box = std::make_unique<CTimeoutBox>();
    box->Setup(text, buttons, icon, 20);
    if (check)
        box->SetCheckBox();
    return std::make_unique<CountdownShot>(std::move(box));
}

} // namespace

// Only the recipes are stored here. A window comes into being when ShootList calls its function,
// by which time the application is up.
void AddShellScreenshots(CScreenshotList& list) {
    list.Add("ns-handler", [] { return std::unique_ptr<QWidget>(new CNsHandlerDialog); });
    list.Add("about", [] { return std::make_unique<CAboutDlg>(); });
    list.Add("splash", [] { return std::make_unique<CSplashScreen>(); });
    list.Add("toolbar", [] {
        auto toolbar = std::make_unique<CToolBarWnd>();
        toolbar->Create(1, false);
        return toolbar;
    });
    list.Add("tray-menu", [] {
        // The callback ignores the command, so an entry chosen in this menu does nothing.
        auto menu = std::make_unique<CTrayMenu>([](platform::UINT) {});
        menu->UpdateTexts(false, true, true, true);
        return menu;
    });
    list.Add("countdown-question", [] {
        return Countdown("The download directory does not exist. Create it?", 4, 32, true);
    });
    list.Add("countdown-error", [] {
        return Countdown(resources::LoadString(220) + ": URL is not an HTTP or HTTPS address", 0,
                         16, false);
    });
    list.Add("message-options-error", [] {
        // Never run with exec(): ShootBothSizes shows it like any widget, so it does not block.
        // The text copies the form LoadOptions gives the message for one unreadable value.
        auto box = std::make_unique<QMessageBox>(
            QMessageBox::Critical, QString::fromStdString(resources::LoadString(102)),
            QString::fromStdString(resources::LoadString(221) +
                                   ": these values are of the wrong type and keep their "
                                   "defaults: \"Max level deep\""),
            QMessageBox::Ok);
        return box;
    });
}
