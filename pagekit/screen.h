#pragma once

#include <string>

/// The primary screen's size text "%dx%d" (e.g. "1024x768"), the name of the per-resolution
/// layout keys; "0x0" when no screen is known.
std::string ScreenSizeText();
