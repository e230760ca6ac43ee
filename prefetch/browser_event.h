#pragma once

#include "platform/base/types.h"

#include <cstdint>
#include <string>
#include <utility>

/// Message 3037: a browser tracker posts a heap-allocated CBrowserEvent in lParam to a
/// prefetcher's hidden window, which handles and deletes it.
inline constexpr platform::UINT WM_TW_BROWSER_EVENT = platform::WM_USER + 2013;

/// What happened in a browser, as the trackers report it.
struct CBrowserEvent {
    enum Kind : int32_t {
        NavigateBegin = 3,
        NavigateComplete = 4,
        NsImagesChanged = 6,
        NsOtherHttpHandler = 41,
        NsGone = 42,
    };

    int32_t kind = 0;
    std::string url;      ///< the page concerned (kinds 3 and 4)
    std::string text2;    ///< unused
    int32_t browser = 0;  ///< 1 in records of the Netscape tracker, 0 otherwise
    int32_t windowId = 0; ///< Netscape's window id in its kinds 3 and 4
    int32_t value = 0;    ///< the value of kinds 6 and 42
    int32_t extra = 0;    ///< unused
    bool flag = true;     ///< unused

    CBrowserEvent() = default;
    CBrowserEvent(int32_t kind, std::string url) : kind(kind), url(std::move(url)) {}
};
