#pragma once

#include <cstdint>

// The integer vocabulary the program speaks: handles, message parameters and results.
namespace platform {

using DWORD = uint32_t;
using WORD = uint16_t;
using BYTE = uint8_t;
using UINT = uint32_t;
using BOOL = int32_t;
using HWND = uint32_t; ///< a window: nonzero, unique within one TARNWICK_HOME
using WPARAM = uintptr_t;
using LPARAM = intptr_t;
using LRESULT = intptr_t;

constexpr UINT WM_NULL = 0x0000;
constexpr UINT WM_CREATE = 0x0001;
constexpr UINT WM_DESTROY = 0x0002;
constexpr UINT WM_CLOSE = 0x0010;
constexpr UINT WM_QUIT = 0x0012;
constexpr UINT WM_TIMER = 0x0113;
constexpr UINT WM_USER = 0x0400;

constexpr DWORD INFINITE = 0xFFFFFFFF;

} // namespace platform
