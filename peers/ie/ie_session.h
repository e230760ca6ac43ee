#pragma once

#include "peers/ie/browser_object.h"
#include "peers/ie/page_loader.h"

#include <cstdio>
#include <string>
#include <vector>

/// A scripted browsing session of the stand-in: windows that are opened, navigated, clicked
/// through and closed, each page reported with where it came from and how long it took.
///
/// Commands, one a line: open, navigate URL, click N (the N-th link of the page, from 1),
/// wait MS, close, quit; "#" starts a comment.
class CIeSession {
  public:
    enum class Mode { Ie4, Ie3 };

    CIeSession(Mode mode, std::FILE* report);
    ~CIeSession();
    CIeSession(const CIeSession&) = delete;
    CIeSession& operator=(const CIeSession&) = delete;

    bool Open();
    bool Navigate(const std::string& url);
    bool Click(int n);
    /// Serves calls and messages for `ms` real milliseconds.
    void Wait(uint32_t ms);
    bool Close();
    void CloseAll();

    /// Runs one command; false with the reason in `error` for a bad one. `quit` is set by
    /// "quit".
    bool RunCommand(const std::string& line, bool& quit, std::string& error);
    /// Reads commands from `fd` until "quit" or its end, serving calls meanwhile; the exit
    /// status (0, or 2 when a command was bad).
    int RunScript(int fd);

    CIeBrowserObject* Current() const;
    size_t WindowCount() const { return windows.size(); }
    const CPageRefs& CurrentRefs() const;

  private:
    struct CWindowState {
        platform::ComPtr<CIeBrowserObject> browser;
        std::string url;
        CPageRefs refs;
    };

    void LoadHelpers(CIeBrowserObject& browser);
    void ShowDocument(CIeBrowserObject& browser);
    void LoadFrame(CIeBrowserObject& browser, const std::string& url);

    Mode mode;
    std::FILE* report;
    std::vector<CWindowState> windows;
    CPageLoader loader;
};
