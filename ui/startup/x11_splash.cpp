#include "ui/startup/x11_splash.h"

#include <QSysInfo>

#include <xcb/xcb.h>

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Rows sent per request, so that no request exceeds the core protocol's size limit.
constexpr int kRowsPerRequest = 32;
// A root window wider than this many times its height is taken for several screens.
constexpr int kMaxAspect = 2;
// Above this, the toolkit draws windows larger than their natural size.
constexpr int kNormalDpi = 120;

bool IsSet(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0';
}

void SetText(xcb_connection_t* c, xcb_window_t window, xcb_atom_t property, const char* text,
             size_t length) {
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, property, XCB_ATOM_STRING, 8,
                        static_cast<uint32_t>(length), text);
}

/// Whether the toolkit will scale windows up on this display (a dots-per-inch setting above
/// the normal one, or a scale asked for): the picture here is drawn at its natural size only.
bool ScalesUp(xcb_connection_t* c, xcb_window_t root) {
    for (const char* name : {"QT_SCALE_FACTOR", "QT_SCREEN_SCALE_FACTORS", "QT_FONT_DPI"}) {
        if (IsSet(name))
            return true;
    }
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        c, xcb_get_property(c, 0, root, XCB_ATOM_RESOURCE_MANAGER, XCB_ATOM_STRING, 0, 16384),
        nullptr);
    if (reply == nullptr)
        return false;
    const std::string resources(static_cast<const char*>(xcb_get_property_value(reply)),
                                static_cast<size_t>(xcb_get_property_value_length(reply)));
    free(reply);
    size_t at = resources.find("Xft.dpi:");
    if (at == std::string::npos)
        return false;
    at = resources.find_first_not_of(" \t", at + 8);
    int dpi = 0; // the whole dots, read the same in every locale
    if (at != std::string::npos)
        std::from_chars(resources.data() + at, resources.data() + resources.size(), dpi);
    return dpi > kNormalDpi;
}

} // namespace

bool CX11Splash::DisplayIsX11() {
    if (!IsSet("DISPLAY") || IsSet("WAYLAND_DISPLAY"))
        return false;
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    return platform == nullptr || *platform == '\0' || std::strcmp(platform, "xcb") == 0;
}

bool CX11Splash::MatchesPixels(int depth) const {
    const xcb_setup_t* setup = xcb_get_setup(connection_);
    if (setup->image_byte_order != XCB_IMAGE_ORDER_LSB_FIRST)
        return false;
    for (auto it = xcb_setup_pixmap_formats_iterator(setup); it.rem > 0; xcb_format_next(&it)) {
        if (it.data->depth == depth)
            return it.data->bits_per_pixel == 32;
    }
    return false;
}

bool CX11Splash::Show(const QImage& picture) {
    Close();
    if (picture.isNull() || picture.format() != QImage::Format_RGB32 ||
        QSysInfo::ByteOrder != QSysInfo::LittleEndian)
        return false;
    int screenNumber = 0;
    connection_ = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(connection_)) {
        Close();
        return false;
    }
    auto screens = xcb_setup_roots_iterator(xcb_get_setup(connection_));
    for (int i = 0; i < screenNumber && screens.rem > 0; ++i)
        xcb_screen_next(&screens);
    const xcb_screen_t* screen = screens.rem > 0 ? screens.data : nullptr;
    if (screen == nullptr || screen->root_depth != 24 || !MatchesPixels(24) ||
        screen->width_in_pixels > kMaxAspect * screen->height_in_pixels ||
        ScalesUp(connection_, screen->root)) {
        Close();
        return false;
    }
    const int width = picture.width();
    const int height = picture.height();
    // The picture goes into a pixmap that becomes the window's background: the server
    // paints it whenever the window is exposed, with nothing to wait for here.
    const xcb_pixmap_t pixmap = xcb_generate_id(connection_);
    xcb_create_pixmap(connection_, 24, pixmap, screen->root, static_cast<uint16_t>(width),
                      static_cast<uint16_t>(height));
    const xcb_gcontext_t gc = xcb_generate_id(connection_);
    xcb_create_gc(connection_, gc, pixmap, 0, nullptr);
    for (int y = 0; y < height; y += kRowsPerRequest) {
        const int rows = std::min(kRowsPerRequest, height - y);
        xcb_put_image(
            connection_, XCB_IMAGE_FORMAT_Z_PIXMAP, pixmap, gc, static_cast<uint16_t>(width),
            static_cast<uint16_t>(rows), 0, static_cast<int16_t>(y), 0, 24,
            static_cast<uint32_t>(rows * picture.bytesPerLine()), picture.constScanLine(y));
    }
    xcb_free_gc(connection_, gc);

    window_ = xcb_generate_id(connection_);
    const uint32_t values[] = {pixmap, 1u};
    xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window_, screen->root,
                      static_cast<int16_t>((screen->width_in_pixels - width) / 2),
                      static_cast<int16_t>((screen->height_in_pixels - height) / 2),
                      static_cast<uint16_t>(width), static_cast<uint16_t>(height), 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                      XCB_CW_BACK_PIXMAP | XCB_CW_OVERRIDE_REDIRECT, values);
    xcb_free_pixmap(connection_, pixmap); // the window keeps it
    static const char kTitle[] = "Tarnwick is starting";
    static const char kClass[] = "tarnwick\0Tarnwick";
    SetText(connection_, window_, XCB_ATOM_WM_NAME, kTitle, sizeof kTitle - 1);
    SetText(connection_, window_, XCB_ATOM_WM_CLASS, kClass, sizeof kClass);
    xcb_map_window(connection_, window_);
    Sync();
    return true;
}

// A round trip: when it returns, the server has carried out every request sent before.
void CX11Splash::Sync() {
    free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
}

void CX11Splash::Close() {
    if (connection_ == nullptr)
        return;
    if (window_ != 0 && !xcb_connection_has_error(connection_)) {
        xcb_destroy_window(connection_, window_);
        Sync();
    }
    xcb_disconnect(connection_); // also frees what is left on the server
    connection_ = nullptr;
    window_ = 0;
}
