#pragma once

#include "platform/base/types.h"

#include <string>
#include <vector>

/// The program's icon in the notification area. It can take one of several looks (an icon
/// and a tooltip); the entry keeps the id of the first look registered, so its clicks always
/// arrive as that id. The icon itself is drawn by the desktop (platform::Desktop).
class CTaskBar {
  public:
    CTaskBar() = default;
    ~CTaskBar(); ///< removes the icon
    CTaskBar(const CTaskBar&) = delete;
    CTaskBar& operator=(const CTaskBar&) = delete;

    /// Appends a look: the icon resource and the tooltip text with this string number.
    void AddLook(platform::UINT id, platform::UINT iconResource, unsigned textId);
    /// Binds the icon to the window that receives its clicks (as `callbackMessage`) and
    /// shows the first look; false when there is no look or the desktop refused.
    bool Attach(platform::HWND owner, platform::UINT callbackMessage);
    /// Shows another look; false when not attached or the look is unknown.
    bool ShowLook(platform::UINT id);
    void Detach();

    platform::UINT NotificationId() const { return notificationId_; }
    platform::UINT CurrentLook() const { return current_; }
    bool IsAttached() const { return owner_ != 0; }

  private:
    struct Look {
        platform::UINT id;
        platform::UINT iconResource;
        std::string tip;
    };
    const Look* Find(platform::UINT id) const;

    platform::HWND owner_ = 0;
    platform::UINT callbackMessage_ = 0;
    platform::UINT notificationId_ = 0;
    platform::UINT current_ = 0;
    std::vector<Look> looks_;
};
