#pragma once

#include "platform/com/unknown.h"

/// The class the test server library serves.
inline constexpr platform::CLSID kTestServerClass{
    0x11111111, 0x2222, 0x3333, {0x44, 0x44, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55}};
