/*
 * Builds the text of a progress line and measures the speed shown in it. The formatting functions
 * keep no state; CSpeedMeter holds a ring of recent samples, and its result is passed to
 * ProgressLine by the caller.
 */
#include "tools/twdl_progress.h"

#include <cstdio>

namespace twdl {

std::string FormatBytes(uint64_t bytes) {
    char text[32];
    if (bytes < 1024)
        std::snprintf(text, sizeof text, "%llu B", static_cast<unsigned long long>(bytes));
    else if (bytes < 1024 * 1024)
        std::snprintf(text, sizeof text, "%.1f KB", bytes / 1024.0);
    else if (bytes < 1024ull * 1024 * 1024)
        std::snprintf(text, sizeof text, "%.1f MB", bytes / (1024.0 * 1024));
    else
        std::snprintf(text, sizeof text, "%.2f GB", bytes / (1024.0 * 1024 * 1024));
    return text;
}

std::string FormatDuration(int64_t seconds) {
    if (seconds < 0)
        return "--:--";
    char text[32];
    // 3723 seconds give h 1, m 62 % 60 = 2 and s 3, shown as 1:02:03.
    const long long h = seconds / 3600, m = seconds / 60 % 60, s = seconds % 60;
    if (h > 0)
        std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", h, m, s);
    else
        std::snprintf(text, sizeof text, "%lld:%02lld", m, s);
    return text;
}

std::string ProgressLine(const std::string& name, uint64_t done, uint64_t total,
                         uint64_t bytesPerSecond, int width) {
    std::string line;
    if (total > 0) {
        // Capped so that the bar never outgrows its width: past the total, width - filled would
        // turn negative.
        const uint64_t shown = done > total ? total : done;
        const int filled = static_cast<int>(shown * static_cast<uint64_t>(width) / total);
        line = "[" + std::string(filled, '#') + std::string(width - filled, '-') + "] ";
        char percent[8];
        std::snprintf(percent, sizeof percent, "%3d%%", static_cast<int>(shown * 100 / total));
        line += percent;
        line += "  " + FormatBytes(done) + " / " + FormatBytes(total);
    } else {
        line = "[" + std::string(width, '?') + "]  " + FormatBytes(done);
    }
    line += "  " + FormatBytes(bytesPerSecond) + "/s";
    if (total > 0) {
        // Rounds up, so 1 byte left at 1000 B/s shows 0:01, not 0:00. With bytes missing and no
        // speed, -1 becomes "--:--".
        const int64_t left =
            bytesPerSecond > 0 && total > done
                ? static_cast<int64_t>((total - done + bytesPerSecond - 1) / bytesPerSecond)
                : (total <= done ? 0 : -1);
        line += "  " + FormatDuration(left) + " left";
    }
    return line + "  " + name;
}

void CSpeedMeter::Add(uint32_t tickMs, uint64_t bytes) {
    ticks[next] = tickMs;
    counts[next] = bytes;
    next = (next + 1) % kSamples;
    if (used < kSamples)
        ++used;
    // Until the ring is full the oldest sample sits in slot 0; afterwards it is the one the next
    // Add will overwrite.
    const int oldest = used < kSamples ? 0 : next;
    const int newest = (next + kSamples - 1) % kSamples;
    // Unsigned subtraction stays right when the tick counter wraps: 10 - 4294967290 gives 16.
    const uint32_t elapsed = ticks[newest] - ticks[oldest];
    // A single sample has no elapsed time, and a count that fell, as after a restart from zero,
    // would underflow.
    if (elapsed == 0 || counts[newest] < counts[oldest]) {
        speed = 0;
        return;
    }
    speed = (counts[newest] - counts[oldest]) * 1000 / elapsed;
}

} // namespace twdl
