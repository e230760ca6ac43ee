#pragma once

#include <QImage>

#include <cstdint>

struct xcb_connection_t;

/// The splash picture on an X display, shown without the toolkit: on a connection of its own,
/// as an unmanaged window centred on the screen whose background is the picture, so that the
/// display server paints it. It can be shown from any thread (the start-up shows it from its
/// second thread, before the toolkit is ready) and closed from another one.
class CX11Splash {
  public:
    CX11Splash() = default;
    CX11Splash(const CX11Splash&) = delete;
    CX11Splash& operator=(const CX11Splash&) = delete;
    ~CX11Splash() { Close(); }

    /// Whether the toolkit will use this X display (an X session that is not Wayland, with
    /// no other platform chosen).
    static bool DisplayIsX11();

    /// Shows `picture` (Format_RGB32) and returns once it is on the screen; false, with
    /// nothing shown, when there is no display, its pixels are not stored as the picture's,
    /// the screen looks like several screens side by side, or the toolkit will scale windows
    /// up (its own splash then centres the picture on the primary screen, at the right size).
    bool Show(const QImage& picture);
    bool IsShown() const { return connection_ != nullptr; }
    void Close();

  private:
    bool MatchesPixels(int depth) const;
    void Sync();

    xcb_connection_t* connection_ = nullptr;
    uint32_t window_ = 0;
};
