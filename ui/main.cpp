// tarnwick: the desktop program.
#include "app/options.h"
#include "platform/base/home.h"
#include "ui/startup/art_image.h"
#include "ui/startup/first_instance.h"
#include "ui/startup/startup_warmup.h"
#include "ui/startup/tarnwick_app.h"
#include "ui/startup/x11_splash.h"

#include <cstdio>
#include <cstring>
#include <string>

int main(int argc, char** argv) {
    // Answered without a display and whether or not the program runs already.
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("tarnwick %s\n", TW_VERSION);
        return 0;
    }
    // Nothing of a home that others may have put files in is used, not even its sockets.
    if (std::string refusal = platform::HomeRefusal(); !refusal.empty()) {
        std::fprintf(stderr, "tarnwick: %s\n", refusal.c_str());
        return 1;
    }
    CFirstInstance firstInstance;
    if (firstInstance.Acquire() == CFirstInstance::Outcome::Running) {
        // The running program shows its window; this one ends without a word (also when
        // the running one is still starting and has no window yet).
        firstInstance.ShowRunning();
        return 0;
    }
    if (!HasDisplay()) {
        std::fprintf(stderr, "tarnwick: no display to show the program on (DISPLAY and "
                             "WAYLAND_DISPLAY are unset)\n");
        return 1;
    }
    // The settings and the fonts are read, and on X the splash is shown, while the toolkit
    // connects to the display.
    std::string readResult;
    CX11Splash splash;
    CStartupWarmup warmup;
    warmup.Start([&readResult, &splash] {
        readResult = CTarnwickApp::ReadOptions();
        if (readResult.empty() && TheOptions().hideOnStartup == 0 && CX11Splash::DisplayIsX11())
            splash.Show(ArtImage(":/art/splash.argb", true));
    });
    CTarnwickApp app(argc, argv, firstInstance);
    if (!app.InitInstance(&warmup, &readResult, &splash))
        return 1;
    return app.Run();
}
