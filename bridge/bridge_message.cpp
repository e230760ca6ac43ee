#include "bridge/bridge_message.h"

#include <algorithm>
#include <cctype>

using namespace bridge_limits;

namespace {

// Only the text is lowered, so the prefix must be given in lower case. The cast matters because
// tolower is undefined for negative char values, which bytes from 0x80 up can be.
bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size())
        return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i])
            return false;
    }
    return true;
}

} // namespace

bool IsWebUrl(std::string_view url) {
    return (StartsWithNoCase(url, "http://") && url.size() > 7) ||
           (StartsWithNoCase(url, "https://") && url.size() > 8);
}

// Shortens to at most limit bytes without splitting a character. With "aé" (61 C3 A9) and limit 2,
// the byte at 2 is a continuation, so the end moves back to 1 and "a" remains.
void CutUtf8(std::string& text, size_t limit) {
    if (text.size() <= limit)
        return;
    size_t end = limit;
    // Back off continuation bytes so that the cut falls before a character's first byte.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    text.resize(end);
}

// Returns false so that a parser can record the reason and leave in one statement. Fields read
// before the fault keep their values, so only the kind and the error count after a failure.
bool CBridgeMessage::Fail(const char* reason) {
    error = reason;
    kind = Kind::None;
    return false;
}

bool CBridgeMessage::Parse(std::string_view text) {
    *this = CBridgeMessage();
    CJsonValue value;
    if (!value.Parse(text))
        return Fail("not JSON");
    if (!value.IsObject())
        return Fail("not an object");
    std::string type;
    if (!value.GetString("type", type))
        return Fail("no type");
    // The sender is optional, so the result is not checked; only its length can refuse the
    // message.
    value.GetString("from", from);
    if (from.size() > kMaxShortText)
        return Fail("overlong sender");
    if (type == "hello") {
        kind = Kind::Hello;
        if (!value.GetString("ext", ext) || ext.empty() || ext.size() > kMaxShortText)
            return Fail("hello without a valid extension id");
        return true;
    }
    if (type == "nav")
        return ParseNav(value);
    if (type == "busy") {
        kind = Kind::Busy;
        // Fail runs only when the member could not be read; a state of false is still a successful
        // parse.
        return value.GetBool("busy", busy) || Fail("busy without its state");
    }
    if (type == "page")
        return ParsePage(value);
    if (type == "result")
        return ParseResult(value);
    if (type == "poll") {
        kind = Kind::Poll;
        return true;
    }
    return Fail("unknown type");
}

bool CBridgeMessage::ParseNav(const CJsonValue& value) {
    kind = Kind::Nav;
    std::string phaseText;
    if (!value.GetString("phase", phaseText))
        return Fail("nav without a phase");
    if (phaseText == "begin")
        phase = Phase::Begin;
    else if (phaseText == "committed")
        phase = Phase::Committed;
    else if (phaseText == "completed")
        phase = Phase::Completed;
    else
        return Fail("nav with an unknown phase");
    // Tab 0 is valid; only negative numbers are refused.
    if (!value.GetInteger("tab", tab) || tab < 0)
        return Fail("nav without a tab");
    if (!value.GetString("url", url) || url.size() > kMaxUrl)
        return Fail("nav without a valid URL");
    // Optional like the sender, but an overlong one refuses the message instead of being cut.
    value.GetString("transition", transition);
    if (transition.size() > kMaxShortText)
        return Fail("nav with an overlong transition");
    return true;
}

bool CBridgeMessage::ParsePage(const CJsonValue& value) {
    kind = Kind::Page;
    if (!value.GetInteger("tab", tab) || tab < 0)
        return Fail("page without a tab");
    if (!value.GetString("url", url) || url.size() > kMaxUrl)
        return Fail("page without a valid URL");
    if (!value.GetString("html", html))
        return Fail("page without its text");
    // Must be taken before the cut, after which the size no longer shows that text was lost.
    cut = html.size() > kMaxHtml;
    CutUtf8(html, kMaxHtml);
    return true;
}

bool CBridgeMessage::ParseResult(const CJsonValue& value) {
    kind = Kind::Result;
    if (!value.GetInteger("id", id) || id <= 0)
        return Fail("result without an id");
    if (!value.GetBool("ok", ok))
        return Fail("result without its outcome");
    value.GetInteger("status", status);
    value.GetInteger("bytes", bytes);
    value.GetBool("aborted", aborted);
    value.GetBool("tooLarge", tooLarge);
    value.GetBool("noTab", noTab);
    if (status < 0 || status > 999 || bytes < 0)
        return Fail("result with a bad status or size");
    value.GetString("html", html);
    cut = html.size() > kMaxHtml;
    CutUtf8(html, kMaxHtml);
    value.GetString("error", errorText);
    CutUtf8(errorText, kMaxShortText);
    return true;
}

std::string CBridgeMessage::Serialize() const {
    CJsonValue out = CJsonValue::Object();
    auto number = [](int64_t n) { return CJsonValue::Number(static_cast<double>(n)); };
    switch (kind) {
    case Kind::None:
        return {};
    case Kind::Hello:
        out.Set("type", CJsonValue::String("hello")).Set("ext", CJsonValue::String(ext));
        break;
    case Kind::Nav: {
        static const char* const kPhases[] = {"begin", "committed", "completed"};
        out.Set("type", CJsonValue::String("nav"))
            .Set("phase", CJsonValue::String(kPhases[static_cast<int>(phase)]))
            .Set("tab", number(tab))
            .Set("url", CJsonValue::String(url))
            .Set("transition", CJsonValue::String(transition));
        break;
    }
    case Kind::Busy:
        out.Set("type", CJsonValue::String("busy")).Set("busy", CJsonValue::Bool(busy));
        break;
    case Kind::Page:
        out.Set("type", CJsonValue::String("page"))
            .Set("tab", number(tab))
            .Set("url", CJsonValue::String(url))
            .Set("html", CJsonValue::String(html));
        break;
    case Kind::Result:
        out.Set("type", CJsonValue::String("result"))
            .Set("id", number(id))
            .Set("ok", CJsonValue::Bool(ok))
            .Set("aborted", CJsonValue::Bool(aborted))
            .Set("tooLarge", CJsonValue::Bool(tooLarge))
            .Set("noTab", CJsonValue::Bool(noTab))
            .Set("status", number(status))
            .Set("bytes", number(bytes))
            .Set("html", CJsonValue::String(html))
            .Set("error", CJsonValue::String(errorText));
        break;
    case Kind::Poll:
        out.Set("type", CJsonValue::String("poll"));
        break;
    }
    if (!from.empty())
        out.Set("from", CJsonValue::String(from));
    return out.Serialize();
}
