#pragma once

#include "bridge/json_value.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

/// The sizes the bridge keeps to. A browser kills a host whose message to it passes 1 MB;
/// the other way large messages pass but hold the channel up, and the program's own link
/// takes frames of at most 1 MB.
namespace bridge_limits {
inline constexpr size_t kMaxFromBrowser = 1000 * 1000;
inline constexpr size_t kMaxToBrowser = 256 * 1024;
/// Page text beyond this is cut (at a character boundary), not refused.
inline constexpr size_t kMaxHtml = 768 * 1024;
inline constexpr size_t kMaxUrl = 4096;
inline constexpr size_t kMaxShortText = 256;
} // namespace bridge_limits

/// The endpoint at which the program takes the bridge's messages.
inline constexpr const char* kBridgeEndpoint = "browser-ext";

/// One message of the extension, checked for its shape. Kinds and their members:
///   hello  {ext, version}                    the extension's own id, once per connection
///   nav    {phase, tab, url, transition}     a top-frame navigation: begin, committed, completed
///   busy   {busy}                            whether any tab is loading
///   page   {tab, url, html}                  a page's text after it loaded
///   result {id, ok, status, bytes, html?, error?, aborted?, tooLarge?, noTab?}
///                                            the end of a load the program asked for: stopped
///                                            before its end, refused by the size limit, or
///                                            not started for want of a tab of its site
///   poll   {}                                (from the bridge only) anything to send?
/// The bridge adds "from" to every message it forwards: the id of the extension that
/// started it, which tells the program which browser spoke.
class CBridgeMessage {
  public:
    enum class Kind { None, Hello, Nav, Busy, Page, Result, Poll };
    enum class Phase { Begin, Committed, Completed };

    /// False with the reason in GetError() for text that is not a JSON object of a known kind
    /// with the members that kind needs, of their types and sizes. Page text over the cap
    /// is cut, which IsCut() tells.
    bool Parse(std::string_view text);
    /// The message as the bridge forwards it: only the members named above.
    std::string Serialize() const;
    const std::string& GetError() const { return error; }
    bool IsCut() const { return cut; }

    Kind kind = Kind::None;
    Phase phase = Phase::Begin;
    std::string ext;
    int64_t tab = -1;
    std::string url;
    std::string transition;
    bool busy = false;
    std::string html;
    int64_t id = 0;
    bool ok = false;
    bool aborted = false;
    bool tooLarge = false;
    bool noTab = false;
    int64_t status = 0;
    int64_t bytes = 0;
    std::string errorText;
    std::string from;

  private:
    bool ParseNav(const CJsonValue& value);
    bool ParsePage(const CJsonValue& value);
    bool ParseResult(const CJsonValue& value);
    bool Fail(const char* reason);

    std::string error;
    bool cut = false;
};

/// Whether the text is an absolute http or https URL (any letter case of the scheme).
bool IsWebUrl(std::string_view url);
/// Cuts UTF-8 text to at most `limit` bytes without splitting a character.
void CutUtf8(std::string& text, size_t limit);
