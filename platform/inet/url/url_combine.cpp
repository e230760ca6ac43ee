// Resolution of a relative reference against a base URL, as a browser does it.
#include "platform/inet/url/url.h"

#include "platform/base/error.h"
#include "platform/base/text.h"
#include "platform/inet/inet_error.h"

#include <utility>

namespace platform {

namespace {

/// A URL reference split into its five generic parts; "has" flags tell an empty part from
/// an absent one ("x?" has an empty query, "x" none).
struct Reference {
    std::string scheme;
    bool hasAuthority = false;
    std::string authority;
    std::string path;
    bool hasQuery = false;
    std::string query;
    bool hasFragment = false;
    std::string fragment;
};

bool IsAlpha(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool IsSchemeChar(char c) {
    return IsAlpha(c) || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
}

bool IsBlank(char c) {
    return static_cast<unsigned char>(c) <= 0x20;
}

/// Browsers drop leading and trailing blanks and every tab and line break inside a
/// reference, so that an attribute value written over several lines still resolves.
std::string CleanReference(std::string_view text) {
    while (!text.empty() && IsBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back()))
        text.remove_suffix(1);
    std::string clean;
    clean.reserve(text.size());
    for (char c : text) {
        if (c != '\t' && c != '\r' && c != '\n')
            clean += c;
    }
    return clean;
}

size_t SchemeLength(std::string_view text) {
    if (text.empty() || !IsAlpha(text.front()))
        return 0;
    size_t length = 1;
    while (length < text.size() && IsSchemeChar(text[length]))
        ++length;
    return length < text.size() && text[length] == ':' ? length : 0;
}

Reference SplitReference(std::string_view text) {
    Reference ref;
    const size_t schemeLength = SchemeLength(text);
    if (schemeLength > 0) {
        ref.scheme = std::string(text.substr(0, schemeLength));
        text.remove_prefix(schemeLength + 1);
    }
    const size_t hash = text.find('#');
    if (hash != std::string_view::npos) {
        ref.hasFragment = true;
        ref.fragment = std::string(text.substr(hash + 1));
        text = text.substr(0, hash);
    }
    const size_t question = text.find('?');
    if (question != std::string_view::npos) {
        ref.hasQuery = true;
        ref.query = std::string(text.substr(question + 1));
        text = text.substr(0, question);
    }
    if (text.substr(0, 2) == "//") {
        text.remove_prefix(2);
        const size_t slash = text.find('/');
        ref.hasAuthority = true;
        ref.authority = std::string(text.substr(0, slash));
        text = slash == std::string_view::npos ? std::string_view() : text.substr(slash);
    }
    ref.path = std::string(text);
    return ref;
}

/// Removes the last segment of `output` together with the "/" before it.
void DropLastSegment(std::string& output) {
    const size_t slash = output.rfind('/');
    output.erase(slash == std::string::npos ? 0 : slash);
}

/// Removes "." and ".." segments; ".." never climbs above the root.
std::string RemoveDotSegments(std::string_view input) {
    std::string output;
    while (!input.empty()) {
        if (input.starts_with("../")) {
            input.remove_prefix(3);
        } else if (input.starts_with("./")) {
            input.remove_prefix(2);
        } else if (input.starts_with("/./")) {
            input.remove_prefix(2);
        } else if (input == "/.") {
            input = "/";
        } else if (input.starts_with("/../")) {
            input.remove_prefix(3);
            DropLastSegment(output);
        } else if (input == "/..") {
            input = "/";
            DropLastSegment(output);
        } else if (input == "." || input == "..") {
            input = {};
        } else {
            const size_t next = input.find('/', input.front() == '/' ? 1 : 0);
            output += input.substr(0, next);
            input = next == std::string_view::npos ? std::string_view() : input.substr(next);
        }
    }
    return output;
}

std::string MergePaths(const Reference& base, const std::string& path) {
    if (base.hasAuthority && base.path.empty())
        return "/" + path;
    const size_t slash = base.path.rfind('/');
    if (slash == std::string::npos)
        return path;
    return base.path.substr(0, slash + 1) + path;
}

/// Only paths of the "//authority/path" form, or rooted ones, are made of segments;
/// "javascript:a/../b" is left alone.
bool HasSegments(const Reference& ref) {
    return ref.hasAuthority || (!ref.path.empty() && ref.path.front() == '/');
}

void AppendEncoded(std::string& out, std::string_view text, bool encodeSpace) {
    static const char kHex[] = "0123456789ABCDEF";
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F || (encodeSpace && byte == ' ')) {
            out += '%';
            out += kHex[byte >> 4];
            out += kHex[byte & 15];
            continue;
        }
        out += c;
    }
}

std::string Compose(const Reference& ref) {
    std::string out = ref.scheme + ":";
    if (ref.hasAuthority)
        out += "//" + ref.authority;
    AppendEncoded(out, ref.path, true);
    if (ref.hasQuery) {
        out += '?';
        AppendEncoded(out, ref.query, false);
    }
    if (ref.hasFragment) {
        out += '#';
        AppendEncoded(out, ref.fragment, false);
    }
    return out;
}

Reference Resolve(const Reference& base, const Reference& rel) {
    Reference target;
    if (!rel.scheme.empty()) {
        target = rel;
        if (HasSegments(target))
            target.path = RemoveDotSegments(target.path);
        return target;
    }
    target.scheme = base.scheme;
    target.hasFragment = rel.hasFragment;
    target.fragment = rel.fragment;
    if (rel.hasAuthority) {
        target.hasAuthority = true;
        target.authority = rel.authority;
        target.path = RemoveDotSegments(rel.path);
        target.hasQuery = rel.hasQuery;
        target.query = rel.query;
        return target;
    }
    target.hasAuthority = base.hasAuthority;
    target.authority = base.authority;
    if (rel.path.empty()) {
        target.path = base.path;
        target.hasQuery = rel.hasQuery || base.hasQuery;
        target.query = rel.hasQuery ? rel.query : base.query;
        return target;
    }
    const std::string merged = rel.path.front() == '/' ? rel.path : MergePaths(base, rel.path);
    target.path = RemoveDotSegments(merged);
    target.hasQuery = rel.hasQuery;
    target.query = rel.query;
    return target;
}

/// True when the result is one we can use: a known scheme must crack, an unknown one only
/// needs a well-formed name.
bool IsUsableResult(const std::string& url) {
    const size_t schemeLength = SchemeLength(url);
    if (schemeLength == 0)
        return false;
    if (SchemeFromName(std::string_view(url).substr(0, schemeLength)) == INTERNET_SCHEME_UNKNOWN)
        return true;
    UrlComponents parts;
    return CrackUrl(url, parts);
}

bool Fail(DWORD code) { return SetInternetError(code); }

} // namespace

bool CombineUrl(const std::string& base, const std::string& relative, std::string& result) {
    Reference rel = SplitReference(CleanReference(relative));
    const Reference baseRef = SplitReference(CleanReference(base));
    // A reference naming the base's own scheme without an authority ("http:page.htm") is
    // read as relative, the way browsers always have.
    if (!rel.scheme.empty() && EqualsNoCase(rel.scheme, baseRef.scheme) && !rel.hasAuthority &&
        HasSegments(baseRef))
        rel.scheme.clear();
    if (rel.scheme.empty()) {
        if (baseRef.scheme.empty())
            return Fail(ERROR_INTERNET_INVALID_URL);
        // A base without segments ("mailto:x") can only take a fragment.
        const bool fragmentOnly = rel.path.empty() && !rel.hasAuthority && !rel.hasQuery;
        if (!HasSegments(baseRef) && !fragmentOnly)
            return Fail(ERROR_INTERNET_INVALID_URL);
    }
    std::string combined = Compose(Resolve(baseRef, rel));
    if (!IsUsableResult(combined))
        return Fail(ERROR_INTERNET_INVALID_URL);
    result = std::move(combined);
    return true;
}

} // namespace platform
