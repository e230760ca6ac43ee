/*
 * Supplies the desktop used when none is installed, and the process-wide pointer that selects
 * another. Current reads that pointer on each call, so a swap through Install or ScopedDesktop
 * affects the next caller at once. The fallback answers boxes from their flags alone, while Open
 * still goes to the launcher.
 */
#include "platform/desktop/desktop.h"

#include "platform/desktop/countdown_box.h"
#include "platform/desktop/launcher.h"

#include <atomic>

namespace platform {
namespace {

// Not owned; null selects the default desktop.
std::atomic<Desktop*> installed{nullptr};

Desktop& DefaultDesktop() {
    static Desktop desktop;
    return desktop;
}

// The buttons of each set in the order they appear, for picking the default one.
int NthButton(UINT buttons, int index) {
    // Rows follow the values MB_OK to MB_RETRYCANCEL. Short sets repeat their last button, so
    // MB_YESNO with MB_DEFBUTTON3 gives IDNO.
    static const int sets[][3] = {
        {IDOK, IDOK, IDOK},      {IDOK, IDCANCEL, IDCANCEL}, {IDABORT, IDRETRY, IDIGNORE},
        {IDYES, IDNO, IDCANCEL}, {IDYES, IDNO, IDNO},        {IDRETRY, IDCANCEL, IDCANCEL},
    };
    if (buttons >= sizeof(sets) / sizeof(sets[0]))
        return IDOK;
    return sets[buttons][index];
}

} // namespace

int DefaultButton(UINT flags) {
    int index = 0;
    if ((flags & MB_DEFMASK) == MB_DEFBUTTON2)
        index = 1;
    else if ((flags & MB_DEFMASK) == MB_DEFBUTTON3)
        index = 2;
    return NthButton(flags & MB_TYPEMASK, index);
}

int Desktop::MessageBox(const std::string&, const std::string&, UINT flags) {
    return DefaultButton(flags);
}

// The box gets no tick or command, so the answer comes from its flags and not from Result.
int Desktop::TimedMessageBox(CountdownBox& box) {
    return DefaultButton(box.Flags());
}

// The box is destroyed without having been run.
void Desktop::Notification(std::unique_ptr<CountdownBox>) {}

bool Desktop::Open(const std::string& target, std::string& errorText) {
    return OpenWithDesktop(target, errorText);
}

bool Desktop::GetClipboardText(std::string&) {
    return false;
}
bool Desktop::SetClipboardText(const std::string&) {
    return false;
}
bool Desktop::BrowseForFolder(const std::string&, std::string&) {
    return false;
}
bool Desktop::HasTray() {
    return true;
}
bool Desktop::AddTrayIcon(const TrayIcon&) {
    return true;
}
bool Desktop::ModifyTrayIcon(const TrayIcon&) {
    return true;
}
bool Desktop::DeleteTrayIcon(HWND, UINT) {
    return true;
}

Desktop& Desktop::Current() {
    Desktop* desktop = installed.load();
    return desktop ? *desktop : DefaultDesktop();
}

Desktop* Desktop::Install(Desktop* desktop) {
    return installed.exchange(desktop);
}

ScopedDesktop::ScopedDesktop(Desktop& desktop) : previous_(Desktop::Install(&desktop)) {}

// Nested scopes must end in reverse order, or an outer desktop's pointer is put back after its
// scope is gone.
ScopedDesktop::~ScopedDesktop() {
    Desktop::Install(previous_);
}

} // namespace platform
