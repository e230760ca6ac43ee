#pragma once

#include "platform/desktop/qt_desktop.h"

#include <QApplication>

#include <memory>
#include <string>

class CFirstInstance;
class CStartupWarmup;
class CX11Splash;
class CTarnwickDlg;

/// The program: loads the settings, shows the splash, installs the browser helpers, creates
/// the main dialog and runs until the Close command; then tears everything down in order.
/// The first-instance test has been passed before it exists (see main).
class CTarnwickApp : public QApplication {
    Q_OBJECT

  public:
    CTarnwickApp(int& argc, char** argv, CFirstInstance& firstInstance);
    ~CTarnwickApp() override;

    /// The start-up; false when the program cannot run (the reason has been shown).
    /// `warmup`, when given, read the settings into `readResult` (ReadOptions); it is waited
    /// for before anything is drawn.
    /// `earlySplash`, when shown, stands for the splash and is closed where the splash is.
    bool InitInstance(CStartupWarmup* warmup = nullptr, const std::string* readResult = nullptr,
                      CX11Splash* earlySplash = nullptr);
    /// Runs the event loop until the Close command; the exit status.
    int Run();
    /// The shutdown: the main dialog saves and ends; safe to call twice.
    void ExitInstance();

    CTarnwickDlg* MainDlg() const { return dialog_.get(); }
    bool OptionsLoaded() const { return optionsLoaded_; }
    platform::QtDesktop& Desktop() { return desktop_; }

    /// The program's settings: defaults, then what is stored. Empty when they were read,
    /// else why not (the program then runs on the defaults). Needs no window: it may run
    /// before the application object exists, on another thread.
    static std::string ReadOptions();
    /// ReadOptions (or its result when given), then the error box when it failed; false then.
    static bool LoadOptions(const std::string* readResult = nullptr);

  private:
    void WatchTerminationSignals();

    CFirstInstance& firstInstance_;
    platform::QtDesktop desktop_;
    std::unique_ptr<CTarnwickDlg> dialog_;
    std::string commandLine_;
    bool optionsLoaded_ = true;
    bool exited_ = false;
};

/// Whether a desktop session is there to show windows on (a display, or a Qt platform
/// chosen explicitly); the program says so and ends when there is none.
bool HasDisplay();
