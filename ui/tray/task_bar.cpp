/*
 * Keeps one notification-area entry whose icon and tooltip change among registered looks. Looks
 * must be added before Attach(), which creates the entry from the first; ShowLook() then modifies
 * that entry in place. A nonzero owner_ is the sign of being attached.
 */
#include "ui/tray/task_bar.h"

#include "platform/desktop/desktop.h"
#include "resources/string_table.h"

CTaskBar::~CTaskBar() {
    Detach();
}

void CTaskBar::AddLook(platform::UINT id, platform::UINT iconResource, unsigned textId) {
    looks_.push_back({id, iconResource, resources::LoadString(textId)});
}

const CTaskBar::Look* CTaskBar::Find(platform::UINT id) const {
    for (const Look& look : looks_) {
        if (look.id == id)
            return &look;
    }
    return nullptr;
}

bool CTaskBar::Attach(platform::HWND owner, platform::UINT callbackMessage) {
    if (looks_.empty() || owner == 0)
        return false;
    // Comes after the argument test, so a call with no look or no owner leaves an existing icon
    // alone.
    Detach();
    const Look& first = looks_.front();
    platform::TrayIcon icon{owner, first.id, callbackMessage, first.iconResource, first.tip};
    if (!platform::Desktop::Current().AddTrayIcon(icon))
        return false;
    owner_ = owner;
    callbackMessage_ = callbackMessage;
    notificationId_ = first.id;
    current_ = first.id;
    return true;
}

bool CTaskBar::ShowLook(platform::UINT id) {
    const Look* look = Find(id);
    if (owner_ == 0 || look == nullptr)
        return false;
    // The entry's own id goes with the new look's icon: with looks 5 and 6, ShowLook(6) still
    // modifies entry 5.
    platform::TrayIcon icon{owner_, notificationId_, callbackMessage_, look->iconResource,
                            look->tip};
    if (!platform::Desktop::Current().ModifyTrayIcon(icon))
        return false;
    current_ = id;
    return true;
}

void CTaskBar::Detach() {
    if (owner_ == 0)
        return;
    platform::Desktop::Current().DeleteTrayIcon(owner_, notificationId_);
    owner_ = 0;
}
