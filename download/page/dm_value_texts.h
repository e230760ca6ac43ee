#pragma once

#include <QString>

#include <cstdint>

/// How the Download tab writes a task's numbers: in the user's locale and in the units the
/// desktop's file managers use (1024-based, "12.3 MiB").

/// A byte count with about three significant digits: "138 bytes", "12.3 MiB", "195 KiB".
QString SizeText(int64_t bytes);
/// A byte count in units and, above a kilobyte, also exactly: "1.3 MiB (1,380,000 bytes)".
QString ExactSizeText(int64_t bytes);
/// "195 KiB/s"; empty for no speed.
QString SpeedText(int64_t bytesPerSecond);
/// A span of time in its two largest units: "11 s", "3 min 20 s", "1 h 40 min", "2 d 3 h".
QString DurationText(int64_t seconds);
