#pragma once

#include "peers/common/script_session.h"
#include "peers/ie/page_loader.h"
#include "peers/navigator/nav_fetcher.h"
#include "peers/navigator/nav_install.h"
#include "peers/navigator/nav_network.h"
#include "platform/dde/ddeml.h"
#include "platform/window/window.h"

#include <cstdio>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

/// A scripted browsing session of the Navigator stand-in: visible windows titled
/// "... - Netscape", the DDE service "NETSCAPE" (URL echoes and open-URL calls go to the
/// servers registered with it), and the network object, all reading the browser's own cache.
///
/// Besides the commands every stand-in takes: images on|off, and stall (the next poke or
/// request is never answered).
class CNavSession : public CScriptSession {
  public:
    static constexpr size_t kMaxEchoServers = 16;
    static constexpr platform::DWORD kCallTimeoutMs = 10000;

    CNavSession(CNavProfile profile, std::FILE* report);
    ~CNavSession() override;

    /// Starts the DDE service and publishes the network object; false when either fails.
    bool Start();

    bool Open() override;
    bool Navigate(const std::string& url) override;
    bool Close() override;
    bool SetImages(bool on);

    size_t EchoServerCount() const { return echoServers.size(); }
    std::string ProtocolServer(const std::string& protocol) const;

    /// The DDE callback's work, on the session's thread.
    platform::HDDEDATA OnDde(platform::UINT type, platform::UINT format, platform::HSZ topic,
                             platform::HSZ item, platform::HDDEDATA data);

  protected:
    Outcome RunOwnCommand(const std::string& command, const std::string& argument,
                          std::string& error) override;
    const std::vector<std::string>* CurrentLinks() const override;

  private:
    struct CNavWindow {
        std::unique_ptr<platform::Window> frame;
        uint32_t id = 0;
        std::string url;
        CPageRefs refs;
    };

    platform::HDDEDATA OnPoke(const std::string& topic, const std::string& item);
    platform::HDDEDATA OnRequest(const std::string& topic, const std::string& item,
                                 platform::HSZ itemHandle);
    platform::HDDEDATA Reply(const std::string& bytes, platform::HSZ item);
    /// One transaction with a registered server; false when it could not be made.
    bool CallServer(const std::string& service, const std::string& topic, platform::UINT type,
                    const std::string& item);
    void EchoToServers(const std::string& url, const std::string& mimeType, uint32_t windowId,
                       const std::string& referrer);
    void LoadImages(CNavWindow& window);
    bool ImagesOn() const;

    CNavProfile profile;
    CNavFetcher fetcher;
    platform::ComPtr<CNavNetworkFactory> factory;
    platform::DWORD dde = 0;
    platform::HSZ service = 0;
    std::set<std::string> echoServers;
    std::map<std::string, std::string> protocols;
    std::vector<CNavWindow> windows;
    uint32_t nextWindowId = 1;
    bool stall = false;
};
