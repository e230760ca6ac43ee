// The splash shown on X without the toolkit, on a display server of the test's own.
#include "ui/startup/art_image.h"
#include "ui/startup/x11_splash.h"

#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <csignal>
#include <cstdlib>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

/// An Xvfb on a display number it picks itself; skips the test where Xvfb is missing.
class PrivateDisplay {
  public:
    PrivateDisplay() {
        int pipeFds[2];
        if (pipe(pipeFds) != 0)
            return;
        // The server runs as a child so that its number can come back over the pipe and the
        // destructor can end it by its process id.
        pid_ = fork();
        if (pid_ == 0) {
            // The argument "-displayfd 3" has the server report on descriptor 3, so the write end
            // must sit there before exec.
            dup2(pipeFds[1], 3);
            execlp("Xvfb", "Xvfb", "-displayfd", "3", "-screen", "0", "800x600x24", "-nolisten",
                   "tcp", static_cast<char*>(nullptr));
            // Reached when exec fails, as when no Xvfb is installed. The child's end of the pipe
            // closes with it, the parent reads end of file, and the name stays empty, which the
            // tests take as the sign to skip.
            _exit(127);
        }
        // The parent's own copy of the write end has to go first. While it is open, the read loop
        // would never see end of file from a child that failed to start.
        close(pipeFds[1]);
        // The server writes its number and a line end once it is ready.
        std::string number;
        char c = 0;
        while (read(pipeFds[0], &c, 1) == 1 && c != '\n')
            number += c;
        close(pipeFds[0]);
        // The last character read tells a complete line from one cut short by end of file. An
        // answer of "7" and a line end gives ":7".
        if (c == '\n' && !number.empty())
            name_ = ":" + number;
    }
    ~PrivateDisplay() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }
    const std::string& Name() const { return name_; }

  private:
    pid_t pid_ = -1;
    std::string name_;
};

// Reads one pixel from the root window, so the result is what the screen shows there, with any
// window lying on it. The mask drops the top byte, which carries no colour at depth 24. A failed
// request gives 0, the same as black.
uint32_t PixelAt(xcb_connection_t* c, xcb_window_t root, int x, int y) {
    xcb_get_image_reply_t* reply = xcb_get_image_reply(
        c,
        xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, root, static_cast<int16_t>(x),
                      static_cast<int16_t>(y), 1, 1, ~0u),
        nullptr);
    uint32_t pixel = 0;
    if (reply != nullptr && xcb_get_image_data_length(reply) >= 4)
        pixel = *reinterpret_cast<const uint32_t*>(xcb_get_image_data(reply)) & 0xffffff;
    free(reply);
    return pixel;
}

TEST(X11Splash, ShowsTheBuiltPictureCentredUntilClosed) {
    PrivateDisplay display;
    if (display.Name().empty())
        GTEST_SKIP() << "no Xvfb here";
    // The null display name passed to xcb_connect below means "take it from DISPLAY", so this must
    // be set first.
    setenv("DISPLAY", display.Name().c_str(), 1);
    const QImage picture = ArtImage(":/art/splash.argb", true);
    ASSERT_FALSE(picture.isNull());

    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    ASSERT_EQ(xcb_connection_has_error(c), 0);
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    // The expected corner follows from the 800 by 600 screen the server was started with. A
    // picture of 400 by 300 would start at 200, 150.
    const int left = (800 - picture.width()) / 2;
    const int top = (600 - picture.height()) / 2;
    const QPoint probes[] = {{10, 10},
                             {picture.width() / 2, picture.height() / 2},
                             {picture.width() - 5, picture.height() - 5}};

    CX11Splash splash;
    ASSERT_TRUE(splash.Show(picture));
    free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr)); // the server is done
    for (const QPoint& p : probes)
        EXPECT_EQ(PixelAt(c, root, left + p.x(), top + p.y()), picture.pixel(p) & 0xffffff)
            << p.x() << "," << p.y();
    splash.Close();
    free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    // Only the centre probe is compared after closing: once the window is gone, the bare root has
    // to show there, not the picture's colour.
    EXPECT_NE(PixelAt(c, root, left + probes[1].x(), top + probes[1].y()),
              picture.pixel(probes[1]) & 0xffffff)
        << "the splash is gone";
    xcb_disconnect(c);
    unsetenv("DISPLAY");
}

TEST(X11Splash, LeavesAScaledDisplayToTheToolkitsSplash) {
    PrivateDisplay display;
    if (display.Name().empty())
        GTEST_SKIP() << "no Xvfb here";
    setenv("DISPLAY", display.Name().c_str(), 1);
    const QImage picture = ArtImage(":/art/splash.argb", true);
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    ASSERT_EQ(xcb_connection_has_error(c), 0);
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    CX11Splash splash;
    // The scale factor is tested alone and removed again, so the next refusal can only come from
    // the resource property.
    setenv("QT_SCALE_FACTOR", "2", 1);
    EXPECT_FALSE(splash.Show(picture));
    unsetenv("QT_SCALE_FACTOR");
    // 192 is twice the usual 96 dots per inch. The entry stands second, so it is found only by
    // looking past the first line.
    const char resources[] = "Xft.antialias:\t1\nXft.dpi:\t192\n";
    // The length leaves out the terminating zero, which is not part of the property's text.
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, root, XCB_ATOM_RESOURCE_MANAGER, XCB_ATOM_STRING,
                        8, sizeof resources - 1, resources);
    // xcb buffers requests. Waiting for a reply sends the change and makes sure the server has
    // handled it before Show runs.
    free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    EXPECT_FALSE(splash.Show(picture));
    EXPECT_FALSE(splash.IsShown());
    const char normal[] = "Xft.dpi:\t96\n";
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, root, XCB_ATOM_RESOURCE_MANAGER, XCB_ATOM_STRING,
                        8, sizeof normal - 1, normal);
    free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    // Back at 96 the same object shows the picture, so the two refusals before left it usable.
    EXPECT_TRUE(splash.Show(picture));
    splash.Close();
    xcb_disconnect(c);
    unsetenv("DISPLAY");
}

TEST(X11Splash, IsNotUsedWhereTheToolkitWouldNotUseX) {
    // No server is needed in this test, which only changes environment variables and asks for the
    // decision.
    setenv("DISPLAY", ":99", 1);
    setenv("WAYLAND_DISPLAY", "wayland-0", 1);
    EXPECT_FALSE(CX11Splash::DisplayIsX11());
    unsetenv("WAYLAND_DISPLAY");
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    EXPECT_FALSE(CX11Splash::DisplayIsX11());
    // Naming xcb outright gives true while DISPLAY is set. Without DISPLAY, the same name is not
    // enough.
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    EXPECT_TRUE(CX11Splash::DisplayIsX11());
    unsetenv("DISPLAY");
    EXPECT_FALSE(CX11Splash::DisplayIsX11());
    // The environment outlives the test, so later tests in this process find the offscreen
    // platform selected.
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
}

} // namespace
