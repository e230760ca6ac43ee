#pragma once

#include <QImage>

#include <cstdint>

/// The start of a picture drawn when the program is built (ui/art): "TWA1", its width and
/// height, then its rows of pixels in the format of QImage::Format_ARGB32_Premultiplied, as
/// the building machine stores them.
struct ArtHeader {
    char magic[4] = {'T', 'W', 'A', '1'};
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t reserved = 0;
};

/// The sizes the icons are drawn at, and the splash picture's natural size.
inline constexpr int kArtIconSizes[] = {16, 22, 24, 32, 48, 64};
inline constexpr int kSplashWidth = 420;
inline constexpr int kSplashHeight = 220;

/// The picture of that resource, used in place (no copy, nothing decoded); a null image when
/// the resource is missing, compressed or not such a picture. `opaque`: the picture covers
/// every pixel, so it is drawn by copying, without blending.
QImage ArtImage(const char* resourcePath, bool opaque = false);
