#pragma once

#include "download/wizard/dm_wiz_item.h"
#include "platform/base/types.h"

#include <atomic>
#include <memory>
#include <string>

namespace platform {
class Thread;
}

/// Message 2025 of the wizard's fetch: wParam 0 finished, 1 failed (the loader's error
/// text), 2 a status text (lParam a heap std::string the receiver frees), 3 the total length
/// in bytes, 4 the bytes received so far.
inline constexpr platform::UINT WM_DM_WIZ_LOADER = platform::WM_USER + 1001;
namespace wiz_notify {
inline constexpr platform::WPARAM kDone = 0;
inline constexpr platform::WPARAM kFailed = 1;
inline constexpr platform::WPARAM kStatus = 2;
inline constexpr platform::WPARAM kTotal = 3;
inline constexpr platform::WPARAM kProgress = 4;
} // namespace wiz_notify

/// The Download Page Wizard's fetch: in a worker thread it reads a web page and collects
/// its links, or lists an FTP directory, and reports its progress to a window.
class CDmWizLoader {
  public:
    /// A page is read up to this size; a larger one is refused.
    static constexpr int64_t kMaxPageBytes = 64ll * 1024 * 1024;
    /// At most this many links are collected from one page or directory.
    static constexpr size_t kMaxItems = 200000;
    static constexpr size_t kReadBlock = 4096;

    CDmWizLoader();
    ~CDmWizLoader();
    CDmWizLoader(const CDmWizLoader&) = delete;
    CDmWizLoader& operator=(const CDmWizLoader&) = delete;

    /// Starts the fetch; false when the thread could not be made.
    bool Start(platform::HWND window, platform::UINT message, const std::string& url,
               const std::string& user, const std::string& password);
    /// Closes every handle, gives the thread 500 ms to end and abandons it after that.
    void Stop();
    /// Runs the fetch on the calling thread, reporting to no window; true on success.
    bool Fetch(const std::string& url, const std::string& user, const std::string& password);

    /// After the end message: the links found (moved out), the error text.
    CDmWizItems TakeItems();
    std::string GetError() const;
    bool IsFtp() const;

  private:
    struct State;
    static bool RunFetch(State& state);
    std::shared_ptr<State> state_;
    std::shared_ptr<platform::Thread> thread_;
};

/// Collects the links of the HTML text: anchors (HREF, title the text after the tag) and
/// images (SRC, title the ALT text), made absolute against `baseUrl`, each URL once, at most
/// `maxItems`. `stop` is polled; false when it ended the work.
bool CollectPageLinks(const std::string& htmlPath, const std::string& baseUrl, CDmWizItems& items,
                      size_t maxItems, const std::atomic<bool>& stop, std::string& error);
/// The same over a text in memory.
bool CollectTextLinks(std::string text, const std::string& baseUrl, CDmWizItems& items,
                      size_t maxItems);
