/*
 * Works out from a response's header fields, with no state of its own, whether the response may be
 * stored, how long it stays fresh and how to ask the server about it again. IsFresh compares
 * FreshnessLifetime with CurrentAge, both in seconds. ConditionalHeaders builds the question for a
 * stored response, and MergeNotModified folds a 304 answer into the stored head. IsResumable and
 * RangeValidator settle whether a partial body can be continued, and ParseContentRange reads the
 * range a server reports.
 */
#include "platform/inet/cache/cache_policy.h"

#include "platform/base/text.h"
#include "platform/inet/http/http_headers.h"

#include <algorithm>

namespace platform {
namespace {

// Every value of the field `name`, joined as one list ("a, b").
std::string AllValues(const HttpResponseHeaders& head, std::string_view name) {
    std::string joined;
    for (const auto& [field, value] : head.Fields()) {
        if (!EqualsNoCase(field, name))
            continue;
        // A list field may be split over several lines: "no-cache" and "max-age=60" become
        // "no-cache, max-age=60", so a directive on the second line is found too.
        joined += joined.empty() ? value : ", " + value;
    }
    return joined;
}

bool HasDirective(const HttpResponseHeaders& head, std::string_view name) {
    std::string value;
    // Only presence counts: no-cache="Set-Cookie" is taken as a plain no-cache.
    return CachePolicy::FindDirective(AllValues(head, "Cache-Control"), name, value);
}

bool FindDate(const HttpResponseHeaders& head, std::string_view name, std::time_t& time) {
    std::string text;
    return head.Find(name, text) && HttpResponseHeaders::ParseHttpDate(text, time);
}

bool FindSeconds(std::string_view text, int64_t& seconds) {
    unsigned long long value = 0;
    if (!HttpResponseHeaders::ParseNumber(text, value))
        return false;
    // The cap keeps huge values from overflowing later sums: 4294967296 becomes 2147483647. After
    // a failed parse seconds keeps the caller's value, so a bad Age counts as 0 in CurrentAge.
    seconds = static_cast<int64_t>(std::min<unsigned long long>(value, INT32_MAX));
    return true;
}

// The cache keeps no request headers, so a response chosen by any of them cannot be told
// apart from another one for the same URL. Accept-Encoding is the exception: the service
// never asks for an encoding of its own.
bool VariesOnRequest(const HttpResponseHeaders& head) {
    std::string vary = ToLowerAscii(AllValues(head, "Vary"));
    size_t pos = 0;
    while (pos < vary.size()) {
        size_t comma = vary.find(',', pos);
        std::string_view item = TrimSpaces(std::string_view(vary).substr(
            pos, (comma == std::string::npos ? vary.size() : comma) - pos));
        pos = comma == std::string::npos ? vary.size() : comma + 1;
        // "Accept-Encoding, Cookie" passes its first item and returns true at "cookie"; a "*" does
        // so as well. Empty items between commas are skipped.
        if (!item.empty() && item != "accept-encoding")
            return true;
    }
    return false;
}

bool MustAlwaysRevalidate(const HttpResponseHeaders& head) {
    if (HasDirective(head, "no-cache") || VariesOnRequest(head))
        return true;
    // The older form, from servers that send no Cache-Control.
    std::string pragma;
    return AllValues(head, "Cache-Control").empty() && head.Find("Pragma", pragma) &&
           ToLowerAscii(pragma).find("no-cache") != std::string::npos;
}

// Fields of a 304 that describe its own (empty) message, not the stored body.
bool DescribesBody(std::string_view name) {
    for (std::string_view field : {"Content-Length", "Content-Encoding", "Transfer-Encoding",
                                   "Content-Range", "Content-Type"}) {
        if (EqualsNoCase(name, field))
            return true;
    }
    return false;
}

} // namespace

bool CachePolicy::FindDirective(std::string_view cacheControl, std::string_view name,
                                std::string& value) {
    size_t pos = 0;
    while (pos < cacheControl.size()) {
        size_t comma = cacheControl.find(',', pos);
        std::string_view item = TrimSpaces(cacheControl.substr(
            pos, (comma == std::string_view::npos ? cacheControl.size() : comma) - pos));
        pos = comma == std::string_view::npos ? cacheControl.size() : comma + 1;
        size_t equals = item.find('=');
        if (!EqualsNoCase(TrimSpaces(item.substr(0, equals)), name))
            continue;
        // The first match wins. value is touched only from here on, and stays empty for a
        // directive without "=".
        value.clear();
        if (equals != std::string_view::npos) {
            std::string_view text = TrimSpaces(item.substr(equals + 1));
            if (text.size() >= 2 && text.front() == '"' && text.back() == '"')
                text = text.substr(1, text.size() - 2);
            value = std::string(text);
        }
        return true;
    }
    return false;
}

bool CachePolicy::MayStore(const HttpResponseHeaders& head) {
    std::string vary;
    // A Vary that names fields may still be stored, but for anything except Accept-Encoding its
    // lifetime is 0, so IsFresh rejects it.
    return !HasDirective(head, "no-store") && !(head.Find("Vary", vary) && TrimSpaces(vary) == "*");
}

int64_t CachePolicy::FreshnessLifetime(const HttpResponseHeaders& head, std::time_t stored) {
    if (MustAlwaysRevalidate(head))
        return 0;
    std::string maxAge;
    int64_t seconds = 0;
    // max-age overrides Expires, and one that is no number gives 0 rather than falling back to
    // Expires.
    if (FindDirective(AllValues(head, "Cache-Control"), "max-age", maxAge))
        return FindSeconds(maxAge, seconds) ? seconds : 0;
    std::time_t date = stored;
    FindDate(head, "Date", date);
    std::string expiresText;
    if (head.Find("Expires", expiresText)) {
        // An Expires that is no date ("0", "-1") means already expired.
        std::time_t expires = 0;
        if (!HttpResponseHeaders::ParseHttpDate(expiresText, expires))
            return 0;
        // Measured from the server's own Date where it sends one, so an error in its clock cancels
        // out: Date 12:00 and Expires 12:10 give 600.
        return std::max<int64_t>(0, static_cast<int64_t>(expires - date));
    }
    std::time_t modified = 0;
    const int code = head.StatusCode();
    // With no explicit lifetime, a 200 or 203 gets a tenth of the time the document had gone
    // unchanged: ten days, 864000 seconds, give 86400, or kMaxHeuristicSeconds if that is less.
    if ((code != 200 && code != 203) || !FindDate(head, "Last-Modified", modified) ||
        modified >= date)
        return 0;
    return std::min<int64_t>((date - modified) / 10, kMaxHeuristicSeconds);
}

int64_t CachePolicy::CurrentAge(const HttpResponseHeaders& head, std::time_t stored,
                                std::time_t now) {
    int64_t age = 0;
    std::string ageText;
    if (head.Find("Age", ageText))
        FindSeconds(ageText, age);
    std::time_t date = 0;
    if (FindDate(head, "Date", date) && stored > date)
        age = std::max<int64_t>(age, stored - date);
    // Age 30, Date 100, stored 140 and now 200 give max(30, 40) + 60 = 100. A clock set back since
    // storing adds 0 instead of making the entry younger.
    return age + std::max<int64_t>(0, now - stored);
}

bool CachePolicy::IsFresh(const HttpResponseHeaders& head, std::time_t stored, std::time_t now) {
    // Strictly greater, so a lifetime of 0 is never fresh and one of 60 ends at age 60.
    return FreshnessLifetime(head, stored) > CurrentAge(head, stored, now);
}

std::string CachePolicy::ConditionalHeaders(const HttpResponseHeaders& head) {
    std::string lines;
    std::string value;
    // Weak tags are accepted here, unlike in RangeValidator. Both lines are written when both
    // fields have a value; an empty result means there is nothing to revalidate with.
    if (head.Find("ETag", value) && !TrimSpaces(value).empty())
        lines += "If-None-Match: " + std::string(TrimSpaces(value)) + "\r\n";
    if (head.Find("Last-Modified", value) && !TrimSpaces(value).empty())
        lines += "If-Modified-Since: " + std::string(TrimSpaces(value)) + "\r\n";
    return lines;
}

std::string CachePolicy::RangeValidator(const HttpResponseHeaders& head) {
    std::string etag;
    if (head.Find("ETag", etag)) {
        std::string_view tag = TrimSpaces(etag);
        // A weak tag (W/) promises only an equivalent body, not the same bytes, so it cannot vouch
        // for joining two parts; the date is tried instead.
        if (!tag.empty() && !StartsWithNoCase(tag, "W/"))
            return std::string(tag);
    }
    // A modification date is strong only when the file had stopped changing for a second
    // by the time the server answered. A server that sends no Date is taken at its word.
    std::string modifiedText;
    std::time_t modified = 0;
    if (!head.Find("Last-Modified", modifiedText) ||
        !HttpResponseHeaders::ParseHttpDate(modifiedText, modified))
        return {};
    std::time_t date = 0;
    if (FindDate(head, "Date", date) && date - modified < 1)
        return {};
    return std::string(TrimSpaces(modifiedText));
}

bool CachePolicy::IsResumable(const HttpResponseHeaders& head) {
    std::string ranges;
    // Without a validator the rest could come from a changed file and be joined to the old
    // beginning.
    return head.StatusCode() == 200 && head.Find("Accept-Ranges", ranges) &&
           ToLowerAscii(ranges).find("bytes") != std::string::npos && !RangeValidator(head).empty();
}

std::string CachePolicy::MergeNotModified(const HttpResponseHeaders& stored,
                                          const HttpResponseHeaders& notModified) {
    auto updates = [&](const std::string& name) {
        std::string ignored;
        return !DescribesBody(name) && notModified.Find(name, ignored);
    };
    std::string raw = stored.Version() + " " + std::to_string(stored.StatusCode());
    if (!stored.StatusText().empty())
        raw += " " + stored.StatusText();
    raw += "\r\n";
    // A field the 304 carries replaces every stored line of that name, except those describing the
    // body. Stored max-age=60 and Content-Length: 500 with a 304's max-age=120 and Content-Length:
    // 0 give max-age=120 and 500.
    for (const auto& [name, value] : stored.Fields()) {
        if (!updates(name))
            raw += name + ": " + value + "\r\n";
    }
    for (const auto& [name, value] : notModified.Fields()) {
        if (!DescribesBody(name))
            raw += name + ": " + value + "\r\n";
    }
    return raw + "\r\n";
}

bool CachePolicy::ParseContentRange(std::string_view text, uint64_t& first, uint64_t& last,
                                    int64_t& total) {
    text = TrimSpaces(text);
    if (!StartsWithNoCase(text, "bytes "))
        return false;
    text = TrimSpaces(text.substr(6));
    size_t dash = text.find('-');
    size_t slash = text.find('/');
    if (dash == std::string_view::npos || slash == std::string_view::npos || slash < dash)
        return false;
    unsigned long long a = 0, b = 0, t = 0;
    if (!HttpResponseHeaders::ParseNumber(text.substr(0, dash), a) ||
        !HttpResponseHeaders::ParseNumber(text.substr(dash + 1, slash - dash - 1), b) || b < a)
        return false;
    // Positions count from 0, so the total must exceed the last one: 0-99/100 is accepted, 0-99/99
    // is not. A "*" is an unknown total, given as -1.
    std::string_view totalText = TrimSpaces(text.substr(slash + 1));
    if (totalText == "*") {
        total = -1;
    } else if (HttpResponseHeaders::ParseNumber(totalText, t) && t > b) {
        total = static_cast<int64_t>(t);
    } else {
        return false;
    }
    first = a;
    last = b;
    return true;
}

} // namespace platform
