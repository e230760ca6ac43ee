/*
 * Loads a page and picks out the addresses it refers to. Load asks the shared URL cache first and
 * turns to Fetch, which reads through one transfer session kept by the loader, only on a miss.
 * ExtractPageRefs scans the HTML for tags, takes the address attribute of the ones it knows
 * through Attribute, and lets AddRef make it absolute and filter it. The scan is textual and
 * builds no document tree.
 */
#include "peers/ie/page_loader.h"

#include "platform/base/clock.h"
#include "platform/base/error.h"
#include "platform/base/text.h"
#include "platform/inet/internet.h"
#include "platform/inet/url/url.h"
#include "platform/inet/cache/url_cache.h"

using namespace platform;

namespace {

/// Pages larger than this are cut: the stand-in shows nothing that big.
constexpr size_t kMaxBody = 8 * 1024 * 1024;

HINTERNET Session(void* session) {
    return static_cast<HINTERNET>(session);
}

/// The value of attribute `name` in the tag text `tag` (quoted or bare); "" when absent.
std::string Attribute(std::string_view tag, std::string_view name) {
    // Only the search uses the lowered copy; the value is cut from the original tag at the same
    // positions, so its letter case survives.
    std::string lower = ToLowerAscii(tag);
    for (size_t at = lower.find(name); at != std::string::npos; at = lower.find(name, at + 1)) {
        // Whitespace must come before the name, so the "href" inside "data-href" is passed over
        // and the search goes on.
        bool startsWord = at > 0 && (lower[at - 1] == ' ' || lower[at - 1] == '\t' ||
                                     lower[at - 1] == '\n' || lower[at - 1] == '\r');
        size_t eq = at + name.size();
        while (eq < lower.size() && lower[eq] == ' ')
            ++eq;
        if (!startsWord || eq >= lower.size() || lower[eq] != '=')
            continue;
        size_t begin = eq + 1;
        while (begin < tag.size() && tag[begin] == ' ')
            ++begin;
        if (begin >= tag.size())
            return {};
        char quote = tag[begin];
        if (quote == '"' || quote == '\'') {
            // For the tag text a href="x.htm" the quotes stand at 7 and 13, giving 5 characters
            // from position 8. Without a closing quote the rest of the tag is the value.
            size_t end = tag.find(quote, begin + 1);
            return std::string(
                tag.substr(begin + 1, end == std::string::npos ? end : end - begin - 1));
        }
        size_t end = tag.find_first_of(" \t\r\n>", begin);
        return std::string(tag.substr(begin, end == std::string::npos ? end : end - begin));
    }
    return {};
}

void AddRef(std::vector<std::string>& list, const std::string& base, const std::string& value) {
    std::string absolute;
    // An absent attribute arrives as an empty value and is dropped here, so it never becomes a
    // reference to the page itself.
    if (value.empty() || !CombineUrl(base, value, absolute))
        return;
    size_t hash = absolute.find('#');
    if (hash != std::string::npos)
        absolute.erase(hash);
    // Only what the browser loads over the network: no javascript:, mailto: and the like.
    if (StartsWithNoCase(absolute, "http://") || StartsWithNoCase(absolute, "https://"))
        list.push_back(absolute);
}

} // namespace

CPageLoader::CPageLoader() : session(InternetOpen("Mozilla/4.0 (compatible; MSIE 5.5)")) {}

CPageLoader::~CPageLoader() {
    if (session)
        InternetCloseHandle(Session(session));
}

bool CPageLoader::Fetch(const std::string& url, CPageLoad& load) {
    HINTERNET request = session ? InternetOpenUrl(Session(session), url) : nullptr;
    if (!request) {
        load.error = ErrorText(GetLastError());
        return false;
    }
    char buffer[16384];
    DWORD read = 0;
    bool ok = true;
    while ((ok = InternetReadFile(request, buffer, sizeof buffer, read)) && read > 0) {
        // The piece that would pass the limit is dropped whole and ok stays true, so an oversized
        // page counts as loaded, with its body cut.
        if (load.body.size() + read > kMaxBody)
            break;
        load.body.append(buffer, read);
    }
    // The error is read before the handle is closed, since a further call could replace the last
    // error.
    if (!ok)
        load.error = ErrorText(GetLastError());
    InternetCloseHandle(request);
    return ok;
}

CPageLoad CPageLoader::Load(const std::string& url) {
    CPageLoad load;
    uint32_t start = TickCount();
    UrlCacheEntry entry;
    if (UrlCache::Shared()->Lookup(url, entry)) {
        load.ok = load.fromCache = true;
        load.body = std::move(entry.body);
    } else {
        load.ok = Fetch(url, load);
    }
    // The unsigned difference stays right even if the tick counter wraps during the load.
    load.ms = TickCount() - start;
    return load;
}

// References keep their page order and duplicates, so numbering links from 1 follows the order of
// the tags. Closing tags are ignored without a special case, because "/a" equals none of the
// names.
CPageRefs ExtractPageRefs(const std::string& html, const std::string& baseUrl) {
    CPageRefs refs;
    for (size_t open = html.find('<'); open != std::string::npos; open = html.find('<', open + 1)) {
        size_t close = html.find('>', open);
        if (close == std::string::npos)
            break;
        // A view into html, not a copy: it holds the text between the brackets and is valid only
        // while html is unchanged.
        std::string_view tag(html.data() + open + 1, close - open - 1);
        size_t nameEnd = tag.find_first_of(" \t\r\n");
        std::string name = ToLowerAscii(tag.substr(0, nameEnd));
        if (name == "a")
            AddRef(refs.links, baseUrl, Attribute(tag, "href"));
        else if (name == "img")
            AddRef(refs.images, baseUrl, Attribute(tag, "src"));
        else if (name == "frame" || name == "iframe")
            AddRef(refs.frames, baseUrl, Attribute(tag, "src"));
        // Resuming at the closing bracket keeps a "<" inside this tag from being taken for a new
        // one.
        open = close;
    }
    return refs;
}
