#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>

namespace platform {

class HttpResponseHeaders;

/// The HTTP caching rules the transfer service applies to the responses it stores: whether
/// a response may be kept, how long a kept one may be served without asking the server, how
/// to ask whether it is still good (its validators), and whether a body cut short may be
/// completed later with a range request. Pure functions of the stored head and times.
class CachePolicy {
  public:
    /// Longest freshness guessed from Last-Modified alone, for a response that states none.
    static constexpr int64_t kMaxHeuristicSeconds = 24 * 60 * 60;

    /// False for a response that forbids being kept ("no-store") or varies on everything.
    static bool MayStore(const HttpResponseHeaders& head);

    /// How long the response stays fresh after it was generated, in seconds: "max-age",
    /// else Expires minus Date, else a tenth of its age when it came (Last-Modified), at
    /// most kMaxHeuristicSeconds; 0 for a response that must be revalidated at every use
    /// ("no-cache", a Vary on request headers the cache does not keep).
    static int64_t FreshnessLifetime(const HttpResponseHeaders& head, std::time_t stored);
    /// Its age at `now`: the Age it came with, the time its Date says it spent on the way,
    /// and the time since it was stored.
    static int64_t CurrentAge(const HttpResponseHeaders& head, std::time_t stored, std::time_t now);
    /// A stored response may be served as it is.
    static bool IsFresh(const HttpResponseHeaders& head, std::time_t stored, std::time_t now);

    /// The request header lines that ask the server whether the stored response still
    /// holds (If-None-Match, If-Modified-Since); empty when it has no validator.
    static std::string ConditionalHeaders(const HttpResponseHeaders& head);
    /// The validator to send with If-Range for the rest of a body: a strong ETag, else a
    /// Last-Modified date that is a strong validator; empty when the response has neither.
    static std::string RangeValidator(const HttpResponseHeaders& head);
    /// A body cut short may be completed with a range request: a 200 with a validator from a
    /// server that announces byte ranges.
    static bool IsResumable(const HttpResponseHeaders& head);

    /// The stored head brought up to date by a 304: fields the 304 carries replace the
    /// stored ones of their names, except those that describe the stored body.
    static std::string MergeNotModified(const HttpResponseHeaders& stored,
                                        const HttpResponseHeaders& notModified);

    /// Parses "bytes FIRST-LAST/TOTAL" (TOTAL may be "*", given as -1).
    static bool ParseContentRange(std::string_view text, uint64_t& first, uint64_t& last,
                                  int64_t& total);

    /// The value of directive `name` in a Cache-Control value ("max-age=60" gives "60");
    /// false when the directive is absent. Names are compared without regard to case.
    static bool FindDirective(std::string_view cacheControl, std::string_view name,
                              std::string& value);
};

} // namespace platform
