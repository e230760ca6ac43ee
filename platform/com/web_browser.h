#pragma once

#include "platform/com/unknown.h"

// The browser's automation interfaces, as the browser stand-in implements them and the
// program and its helpers use them: all are dispatch interfaces, called by number.
namespace platform {

inline constexpr IID IID_IWebBrowserApp{0x0002DF05, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
inline constexpr IID IID_IWebBrowser2{
    0xD30C1661, 0xCDAF, 0x11D0, {0x8A, 0x3E, 0x00, 0xC0, 0x4F, 0xC9, 0xE2, 0x6E}};
/// The older event interface, with BeforeNavigate (100) and NavigateComplete (101).
inline constexpr IID DIID_DWebBrowserEvents{
    0xEAB22AC2, 0x30C1, 0x11CF, {0xA7, 0xEB, 0x00, 0x00, 0xC0, 0x5B, 0xAE, 0x0B}};
/// The newer event interface, with BeforeNavigate2 (250) and its companions.
inline constexpr IID DIID_DWebBrowserEvents2{
    0x34A715A0, 0x6587, 0x11D0, {0x92, 0x4A, 0x00, 0x20, 0xAF, 0xC7, 0xAC, 0x4D}};
/// The system's HTML document class.
inline constexpr CLSID CLSID_HTMLDocument{
    0x25336920, 0x03F9, 0x11CF, {0x8F, 0xD0, 0x00, 0xAA, 0x00, 0x68, 0x6F, 0x13}};

// Members of the browser object.
constexpr int32_t DISPID_APPLICATION = 200;
constexpr int32_t DISPID_LOCATIONURL = 211;
constexpr int32_t DISPID_BUSY = 212;
constexpr int32_t DISPID_HWND = -515;

// Events of DWebBrowserEvents.
constexpr int32_t DISPID_BEFORENAVIGATE = 100;
constexpr int32_t DISPID_NAVIGATECOMPLETE = 101;
constexpr int32_t DISPID_QUIT = 103;

// Events of DWebBrowserEvents2.
constexpr int32_t DISPID_BEFORENAVIGATE2 = 250;
constexpr int32_t DISPID_NAVIGATECOMPLETE2 = 252;
constexpr int32_t DISPID_ONQUIT = 253;
constexpr int32_t DISPID_DOCUMENTCOMPLETE = 259;

} // namespace platform
