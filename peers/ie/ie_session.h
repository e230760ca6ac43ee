#pragma once

#include "peers/common/script_session.h"
#include "peers/ie/browser_object.h"
#include "peers/ie/page_loader.h"

#include <cstdio>
#include <string>
#include <vector>

/// A scripted browsing session of the stand-in: windows that are opened, navigated, clicked
/// through and closed, each page reported with where it came from and how long it took.
/// It takes the commands every stand-in takes and no others.
class CIeSession : public CScriptSession {
  public:
    enum class Mode { Ie4, Ie3 };

    CIeSession(Mode mode, std::FILE* report);
    ~CIeSession() override;

    bool Open() override;
    bool Navigate(const std::string& url) override;
    bool Close() override;

    CIeBrowserObject* Current() const;
    size_t WindowCount() const { return windows.size(); }
    const CPageRefs& CurrentRefs() const;

  private:
    const std::vector<std::string>* CurrentLinks() const override;

    struct CWindowState {
        platform::ComPtr<CIeBrowserObject> browser;
        std::string url;
        CPageRefs refs;
    };

    void LoadHelpers(CIeBrowserObject& browser);
    void ShowDocument(CIeBrowserObject& browser);
    void LoadFrame(CIeBrowserObject& browser, const std::string& url);

    Mode mode;
    std::vector<CWindowState> windows;
    CPageLoader loader;
};
