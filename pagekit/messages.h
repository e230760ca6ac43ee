#pragma once

#include "app/ui_msg.h"
#include "platform/base/types.h"

#include <string>

// The window messages of the desktop program (3025 WM_TW_UI_NOTIFY is in app/ui_msg.h).
inline constexpr platform::UINT WM_COMMAND = 0x0111; ///< wParam: the command id

inline constexpr platform::UINT WM_TW_SHOW_MAIN =
    platform::WM_USER + 2004;                                          ///< 3028: 0 show, 1 hide
inline constexpr platform::UINT WM_TW_TRAY = platform::WM_USER + 2005; ///< 3029: id / mouse msg
inline constexpr platform::UINT WM_TW_CONNECTION =
    platform::WM_USER + 2007; ///< 3031: 61/62, 1 up 0 down
inline constexpr platform::UINT WM_TW_LINK_DROP = platform::WM_USER + 2008; ///< 3032 (toolbar only)
inline constexpr platform::UINT WM_TW_DROPPED_LINK =
    platform::WM_USER + 2009; ///< 3033: code / CDroppedLink*
inline constexpr platform::UINT WM_TW_DOWNLOAD = platform::WM_USER + 2100; ///< 3124: as sent
inline constexpr platform::UINT WM_TW_SPLITTER_H =
    platform::WM_USER + 2101; ///< 3125: 0 start, 2 move, 1 end
inline constexpr platform::UINT WM_TW_SPLITTER_V = platform::WM_USER + 2102;  ///< 3126
inline constexpr platform::UINT WM_TW_ZIP_MEMBERS = platform::WM_USER + 2105; ///< 3129: as sent

// The mouse messages in lParam of WM_TW_TRAY are platform::WM_LBUTTONDBLCLK and its kin
// (platform/desktop/desktop.h).

/// Codes of a dropped link (wParam of WM_TW_DROPPED_LINK): for the download page a new
/// download (110) or a ZIP view (111), for the prefetch page Accelerate Now (112).
inline constexpr platform::WPARAM kDropDownload = 110;
inline constexpr platform::WPARAM kDropViewZip = 111;
inline constexpr platform::WPARAM kDropAccelerate = 112;

/// The record of WM_TW_DROPPED_LINK; the window that handles the message deletes it.
struct CDroppedLink {
    int code = 0;
    std::string url;
};

/// Commands of the tray menu, the toolbar and the pages.
namespace cmd {
inline constexpr platform::UINT ToggleToolbar = 32770;
inline constexpr platform::UINT About = 32771;
inline constexpr platform::UINT Options = 32772;
inline constexpr platform::UINT HomePage = 32773;
inline constexpr platform::UINT Update = 32774;
inline constexpr platform::UINT PauseResume = 32775;
inline constexpr platform::UINT ToggleMain = 32776;
inline constexpr platform::UINT Close = 32777;
inline constexpr platform::UINT TrayMenu = 32778;
inline constexpr platform::UINT Help = 32800;
inline constexpr platform::UINT ToolbarDownload = 32801;
inline constexpr platform::UINT ToolbarAccelerate = 32802;
inline constexpr platform::UINT ToolbarMain = 32803;
inline constexpr platform::UINT ToolbarOptions = 32804;
inline constexpr platform::UINT ToolbarViewZip = 32805;
inline constexpr platform::UINT StartIe = 32830;
inline constexpr platform::UINT StartNetscape = 32831;
inline constexpr platform::UINT StartChromium = 32832;
inline constexpr platform::UINT StartFirefox = 32833;
// Commands posted on to pages.
inline constexpr platform::UINT DownloadNew = 145;
inline constexpr platform::UINT AccelerateNow = 1076;
inline constexpr platform::UINT ViewZip = 1252;
} // namespace cmd
