/*
 * Turns byte counts, speeds and durations into short texts for display. SizeText() is the base:
 * the exact and speed texts wrap it, so the clamp of negative counts and the choice of decimals
 * are made there. Numbers are written by the default QLocale, the words around them by the
 * translator.
 */
#include "download/page/dm_value_texts.h"

#include <QCoreApplication>
#include <QLocale>

#include <cmath>

namespace {

QString Tr(const char* text) {
    return QCoreApplication::translate("CDmValueTexts", text);
}

/// One decimal below 100 units ("12.3 MiB"), none above ("195 KiB") or where it is a zero.
int PrecisionFor(int64_t bytes) {
    double scaled = static_cast<double>(bytes);
    while (scaled >= 1024.0)
        scaled /= 1024.0;
    // 99.95 is where one decimal would round up to 100.0, so 99.96 KiB becomes "100 KiB".
    if (bytes < 1024 || scaled >= 99.95)
        return 0;
    // Looks at the tenths digit after rounding: 1.96 gives 20 and no decimal, 1.32 gives 13 and
    // one.
    return std::lround(scaled * 10.0) % 10 == 0 ? 0 : 1;
}

} // namespace

QString SizeText(int64_t bytes) {
    if (bytes < 0)
        bytes = 0;
    return QLocale().formattedDataSize(bytes, PrecisionFor(bytes));
}

QString ExactSizeText(int64_t bytes) {
    if (bytes < 1024)
        return SizeText(bytes);
    return Tr("%1 (%2 bytes)").arg(SizeText(bytes), QLocale().toString(qlonglong(bytes)));
}

QString SpeedText(int64_t bytesPerSecond) {
    if (bytesPerSecond <= 0)
        return QString();
    return Tr("%1/s").arg(SizeText(bytesPerSecond));
}

QString DurationText(int64_t seconds) {
    if (seconds < 0)
        seconds = 0;
    const int64_t minutes = seconds / 60;
    const int64_t hours = minutes / 60;
    const int64_t days = hours / 24;
    const QLocale locale;
    const auto n = [&locale](int64_t value) { return locale.toString(qlonglong(value)); };
    if (days > 0)
        return Tr("%1 d %2 h").arg(n(days), n(hours % 24));
    if (hours > 0)
        return Tr("%1 h %2 min").arg(n(hours), n(minutes % 60));
    if (minutes > 0)
        return Tr("%1 min %2 s").arg(n(minutes), n(seconds % 60));
    return Tr("%1 s").arg(n(seconds));
}
