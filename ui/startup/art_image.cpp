#include "ui/startup/art_image.h"

#include <QResource>

#include <cstring>

namespace {
constexpr uint32_t kMaxSide = 4096;
} // namespace

QImage ArtImage(const char* resourcePath, bool opaque) {
    const QResource resource(QString::fromLatin1(resourcePath));
    if (!resource.isValid() || resource.compressionAlgorithm() != QResource::NoCompression ||
        resource.size() < static_cast<qint64>(sizeof(ArtHeader)))
        return {};
    ArtHeader header;
    std::memcpy(&header, resource.data(), sizeof header);
    if (std::memcmp(header.magic, ArtHeader().magic, sizeof header.magic) != 0 ||
        header.width == 0 || header.height == 0 || header.width > kMaxSide ||
        header.height > kMaxSide ||
        resource.size() != static_cast<qint64>(sizeof header + header.width * header.height * 4))
        return {};
    return QImage(resource.data() + sizeof header, static_cast<int>(header.width),
                  static_cast<int>(header.height), static_cast<int>(header.width * 4),
                  opaque ? QImage::Format_RGB32 : QImage::Format_ARGB32_Premultiplied);
}
