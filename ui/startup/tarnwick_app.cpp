#include "ui/startup/tarnwick_app.h"

#include "app/errors/error_reporting.h"
#include "app/options.h"
#include "platform/window/qt_loop.h"
#include "resources/string_table.h"
#include "ui/startup/browser_install.h"
#include "ui/startup/desktop_style.h"
#include "pagekit/messages.h"
#include "ui/startup/first_instance.h"
#include "ui/startup/icons.h"
#include "ui/startup/splash_screen.h"
#include "ui/startup/startup_warmup.h"
#include "ui/main_dialog/tarnwick_dlg.h"
#include "ui/startup/x11_splash.h"

#include <QIcon>
#include <QSocketNotifier>
#include <QSystemTrayIcon>
#include <QTimer>

#include <csignal>
#include <cstdlib>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int g_signalPipe[2] = {-1, -1};

// How long an orderly end may take after a termination signal before the process ends
// without one: whatever the program is busy with, the signal ends it.
constexpr unsigned kShutdownGraceSeconds = 4;

void EndNow(int signal) {
    ::_exit(128 + signal);
}

// The first signal asks the main loop to close and starts the grace period; a second one,
// or the end of the grace period, ends the process at once.
void OnTerminationSignal(int signal) {
    static volatile sig_atomic_t received = 0;
    if (received)
        EndNow(signal);
    received = 1;
    struct sigaction action = {};
    action.sa_handler = EndNow;
    sigemptyset(&action.sa_mask);
    sigaction(SIGALRM, &action, nullptr);
    ::alarm(kShutdownGraceSeconds);
    const char byte = 1;
    [[maybe_unused]] ssize_t written = ::write(g_signalPipe[1], &byte, 1);
}

std::string JoinArguments(int argc, char** argv) {
    std::string line;
    for (int i = 1; i < argc; ++i)
        line += std::string(argv[i]) + " ";
    return line;
}

} // namespace

bool HasDisplay() {
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && *value != '\0')
            return true;
    }
    return false;
}

CTarnwickApp::CTarnwickApp(int& argc, char** argv, CFirstInstance& firstInstance)
    : QApplication(argc, argv), firstInstance_(firstInstance),
      commandLine_(JoinArguments(argc, argv)) {
    setApplicationName(QString::fromStdString(resources::LoadString(102)));
    // The style the desktop (or -style, QT_STYLE_OVERRIDE) chose, below our one change; the
    // application owns it.
    setStyle(new CDesktopStyle(style()->name()));
    setWindowIcon(ProductIcon()); // every window of the program shows it
    // The program lives in the notification area: hiding the last window does not end it.
    setQuitOnLastWindowClosed(false);
    desktop_.SetIcon(CTarnwickDlg::kNormalIcon, ProductIcon());
    desktop_.SetIcon(CTarnwickDlg::kPausedIcon, PausedIcon());
    platform::Desktop::Install(&desktop_);
}

CTarnwickApp::~CTarnwickApp() {
    ExitInstance();
    platform::Desktop::Install(nullptr);
}

std::string CTarnwickApp::ReadOptions() {
    COptions& options = TheOptions();
    options.SetLocation(platform::HKEY_CURRENT_USER, std::string(kSettingsRoot) + "Main");
    options.SetDefaults();
    if (!options.Load()) {
        // Whatever was read before the failure goes: the program runs on the defaults.
        options.SetDefaults();
        return options.GetError();
    }
    if (options.GetUnreadableValues().empty())
        return {};
    // Values of a foreign type kept their defaults; they stay stored as they are.
    std::string names;
    for (const std::string& name : options.GetUnreadableValues())
        names += (names.empty() ? "\"" : ", \"") + name + "\"";
    return "these values are of the wrong type and keep their defaults: " + names;
}

bool CTarnwickApp::LoadOptions(const std::string* readResult) {
    const std::string reason = readResult != nullptr ? *readResult : ReadOptions();
    if (reason.empty())
        return true;
    ShowMessage(resources::LoadString(221) + ": " + reason, platform::MB_ICONERROR);
    return false;
}

bool CTarnwickApp::InitInstance(CStartupWarmup* warmup, const std::string* readResult,
                                CX11Splash* earlySplash) {
    platform::AttachMessageQueueToQt();
    if (warmup != nullptr)
        warmup->Wait();
    optionsLoaded_ = LoadOptions(readResult);
    bool hide = TheOptions().hideOnStartup != 0;
    if (hide && !platform::Desktop::Current().HasTray())
        hide = false; // without a notification area a hidden program could not be reached
    const bool early = earlySplash != nullptr && earlySplash->IsShown();
    if (early && hide)
        earlySplash->Close();
    CSplashScreen* splash = nullptr;
    if (!hide && !early) {
        splash = new CSplashScreen;
        splash->ShowCentred();
        processEvents();
    }
    dialog_ = std::make_unique<CTarnwickDlg>();
    desktop_.SetAnchor(dialog_.get());
    desktop_.SetModalObserver([this](bool open) {
        if (dialog_)
            dialog_->SetModal(open);
    });
    CTarnwickDlg::Startup startup;
    startup.firstInstance = &firstInstance_;
    startup.splash = splash;
    if (early && !hide)
        startup.closeSplash = [earlySplash] { earlySplash->Close(); };
    startup.commandLine = commandLine_;
    startup.hideOnStartup = hide;
    startup.optionsLoaded = optionsLoaded_;
    if (!dialog_->Initialize(startup))
        return false;
    if (!hide)
        dialog_->ShowMain(true);
    // The browser helpers are checked once the window is up: a browser loads them at its
    // next start, so nothing waits for them, and a problem is told in a box of its own.
    QTimer::singleShot(0, this, [] { InstallBrowserHelpers(); });
    WatchTerminationSignals();
    return true;
}

void CTarnwickApp::WatchTerminationSignals() {
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_signalPipe) != 0)
        return;
    auto* notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this, [this] {
        char byte = 0;
        [[maybe_unused]] ssize_t got = ::read(g_signalPipe[0], &byte, 1);
        if (dialog_)
            dialog_->OnCommand(cmd::Close);
    });
    struct sigaction action = {};
    action.sa_handler = OnTerminationSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGHUP, &action, nullptr);
}

int CTarnwickApp::Run() {
    const int code = exec();
    ExitInstance();
    return code;
}

void CTarnwickApp::ExitInstance() {
    if (exited_)
        return;
    exited_ = true;
    if (dialog_) {
        dialog_->Shutdown();
        desktop_.SetModalObserver(nullptr);
        dialog_.reset();
    }
    platform::DetachMessageQueueFromQt();
}
