#pragma once

#include "platform/base/types.h"

#include <cstdint>
#include <string>
#include <utility>

/// Message 3025: a user-interface notification. wParam is the code, lParam a heap-allocated
/// CUiMsg that the last window handling it deletes.
inline constexpr platform::UINT WM_TW_UI_NOTIFY = platform::WM_USER + 2001;

/// Notification codes of the prefetchers (others add 1014 to 1016 and 1024).
namespace ui_code {
inline constexpr uint32_t RootAdded = 1001;    ///< object: the root (sent)
inline constexpr uint32_t RootRemoving = 1002; ///< object: the root (sent)
inline constexpr uint32_t RootMoved = 1003;    ///< object: the root (sent)
inline constexpr uint32_t UrlLoaded = 1004;    ///< object: the URL
inline constexpr uint32_t UrlFailed = 1005;    ///< object: the URL
inline constexpr uint32_t QueuePurged = 1006;
inline constexpr uint32_t UrlLoadStarted = 1007; ///< object: the URL
inline constexpr uint32_t LoaderStarted = 1011;  ///< text: the URL
inline constexpr uint32_t LoaderEnded = 1012;    ///< text: the URL
inline constexpr uint32_t LoadersStopped = 1013;
inline constexpr uint32_t IeGone = 1014;        ///< the last Internet Explorer window closed (sent)
inline constexpr uint32_t NsGone = 1015;        ///< Netscape went away: clear its queue (sent)
inline constexpr uint32_t ExtGone = 1016;       ///< the last Chromium or Firefox went away (sent)
inline constexpr uint32_t UserNavigated = 1021; ///< text: URL, text2: title
inline constexpr uint32_t PageTitleFound = 1022; ///< text: URL, text2: cleaned title
} // namespace ui_code

/// The record carried by message 3025. `object` is a pointer or a number, its meaning set by
/// the code; a pointer only identifies an object and must not be followed once the
/// notification has been handled.
struct CUiMsg {
    uint32_t code = 0;
    uintptr_t object = 0;
    uint32_t value = 0;
    std::string text;
    std::string text2;

    CUiMsg() = default;
    CUiMsg(uint32_t code, const void* object, uint32_t value = 0, std::string text = {},
           std::string text2 = {})
        : code(code), object(reinterpret_cast<uintptr_t>(object)), value(value),
          text(std::move(text)), text2(std::move(text2)) {}
};
