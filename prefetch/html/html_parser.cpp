#include "prefetch/html/html_parser.h"

#include "platform/inet/url/url.h"
#include "prefetch/html/parser.h"

#include <algorithm>
#include <exception>
#include <string_view>

namespace {

/// Where a relative value is resolved: "http://h:81" and "/a/b/".
struct BaseUrl {
    std::string sitePrefix;
    std::string directory = "/";
};

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
}

std::string_view TrimLeading(std::string_view text) {
    while (!text.empty() && IsBlank(text.front()))
        text.remove_prefix(1);
    return text;
}

/// True when `identifier` is a beginning of `keyword`, ignoring ASCII case. The keyword is
/// upper-case letters; the identifier holds only letters, digits and "_", of which only a
/// letter can match a letter once bit 5 is cleared.
inline bool BeginsKeyword(std::string_view identifier, std::string_view keyword) {
    if (identifier.size() > keyword.size())
        return false;
    for (size_t i = 0; i < identifier.size(); ++i) {
        if ((identifier[i] & ~0x20) != keyword[i])
            return false;
    }
    return true;
}

/// True when the identifier that begins with the letter at `at` (one of "AIBFT" in either case)
/// is that letter alone or goes on with the second letter of its keyword.
inline bool BeginsKeywordAt(const char* at) {
    const char next = at[1];
    if (!(parser_detail::ClassOf(next) & parser_detail::CLASS_ID))
        return true;
    switch (*at | 0x20) {
    case 'a':
    case 'f':
        return (next | 0x20) == 'r';
    case 'i':
        return (next | 0x20) == 'm';
    case 'b':
        return (next | 0x20) == 'o';
    default:
        return (next | 0x20) == 'i';
    }
}

/// False when no identifier in the text of a tag from `from` to `end` (which holds no "<", ">"
/// or 0) can begin a tag keyword, true when one may. A letter begins an identifier unless a
/// letter or "_" comes before it ("e" and "E" aside, which a number may have taken), and an
/// identifier begins a keyword only when it is one letter of "AIBFT" long or goes on with the
/// keyword's second letter. Sixteen bytes at a time with SSE2; where a block would reach into
/// the next page of memory, and without SSE2, the answer is "may", which leaves the tag to
/// the tokenizer.
bool MayHoldTagKeyword(const char* from, const char* end) {
#if defined(__SSE2__)
    using namespace parser_detail;
    unsigned carry = 0; // the byte before `from` is the tag's "<"
    for (const char* at = from; at < end; at += 16) {
        const auto address = reinterpret_cast<uintptr_t>(at);
        if ((address & (kPageSize - 1)) > kPageSize - 16)
            return true;
        const __m128i bytes = LoadUnaligned(address);
        const __m128i lower = _mm_or_si128(bytes, _mm_set1_epi8(0x20));
        const __m128i blocker = _mm_or_si128(
            _mm_andnot_si128(Equal(lower, 'e'), InRange(lower, 'a', 26)), Equal(bytes, '_'));
        const __m128i first = _mm_or_si128(
            _mm_or_si128(Equal(lower, 'a'), Equal(lower, 'i')),
            _mm_or_si128(_mm_or_si128(Equal(lower, 'b'), Equal(lower, 'f')), Equal(lower, 't')));
        const unsigned blocked = Bits(blocker);
        unsigned found = Bits(first) & ~((blocked << 1) | carry);
        carry = (blocked >> 15) & 1;
        if (end - at < 16)
            found &= (1u << (end - at)) - 1;
        // The few letters left are tested one by one against what follows them.
        for (; found; found &= found - 1) {
            const char* letter = at + __builtin_ctz(found);
            if (BeginsKeywordAt(letter))
                return true;
        }
    }
    return false;
#else
    (void)from;
    (void)end;
    return true;
#endif
}

/// A closing tag, and a tag in which no identifier can begin a keyword, are passed over whole:
/// nothing in the rest of them matters but where they end, and no token holds a "<" or ">", so
/// the first of them is the token that ends the tag.
bool MayBeKeywordTag(const char* from, const char* end) {
    return *from != '/' && MayHoldTagKeyword(from, end);
}

/// True when the tag whose text begins at `from` is named "link" (any case). The name is
/// compared letter by letter, so a text that ends sooner stops at its 0.
inline bool IsLinkTag(const char* from) {
    return (from[0] | 0x20) == 'l' && (from[1] | 0x20) == 'i' && (from[2] | 0x20) == 'n' &&
           (from[3] | 0x20) == 'k' && !(parser_detail::ClassOf(from[4]) & parser_detail::CLASS_ID);
}

/// True when the blank-separated list `rel` holds "next" or "prefetch" (any case).
bool RelNamesNextPage(std::string_view rel) {
    const auto same = [](std::string_view a, std::string_view b) {
        return a.size() == b.size() &&
               std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
                   return (x | 0x20) == y;
               });
    };
    while (!rel.empty()) {
        rel = TrimLeading(rel);
        size_t length = 0;
        while (length < rel.size() && !IsBlank(rel[length]))
            ++length;
        const std::string_view word = rel.substr(0, length);
        if (same(word, "next") || same(word, "prefetch"))
            return true;
        rel.remove_prefix(length);
    }
    return false;
}

/// The rel and href attributes of a `<link>` tag's text (from its name to its first "<", ">"
/// or 0), read on their own so that the tag's other readers are left as they are. A value is
/// quoted, or runs to the next blank; a name without "=" has no value.
struct LinkTagValues {
    std::string_view rel;
    std::string_view href;
    bool hasRel = false;
};

LinkTagValues ReadLinkTag(const char* from, const char* end) {
    LinkTagValues found;
    std::string_view rest(from + 4, static_cast<size_t>(end - from - 4));
    const auto isNameEnd = [](char c) { return IsBlank(c) || c == '=' || c == '/'; };
    while (!rest.empty()) {
        if (IsBlank(rest.front()) || rest.front() == '/') {
            rest.remove_prefix(1);
            continue;
        }
        size_t length = 0;
        while (length < rest.size() && !isNameEnd(rest[length]))
            ++length;
        const std::string_view name = rest.substr(0, length);
        rest = TrimLeading(rest.substr(length));
        if (rest.empty() || rest.front() != '=')
            continue;
        rest = TrimLeading(rest.substr(1));
        std::string_view value;
        if (!rest.empty() && (rest.front() == '"' || rest.front() == '\'')) {
            const size_t close = rest.find(rest.front(), 1);
            value = rest.substr(1, close == std::string_view::npos ? std::string_view::npos
                                                                  : close - 1);
            rest.remove_prefix(close == std::string_view::npos ? rest.size() : close + 1);
        } else {
            size_t stop = 0;
            while (stop < rest.size() && !IsBlank(rest[stop]))
                ++stop;
            value = rest.substr(0, stop);
            rest.remove_prefix(stop);
        }
        if (name.size() == 3 && BeginsKeyword(name, "REL") && !found.hasRel) {
            found.rel = value;
            found.hasRel = true;
        } else if (name.size() == 4 && BeginsKeyword(name, "HREF") && found.href.empty()) {
            found.href = TrimLeading(value);
        }
    }
    return found;
}

/// The site prefix is the base as written up to its path; the directory is the path cut
/// after its last "/", or the whole path plus "/" when its last segment has no "." (such a
/// path usually names a directory the server redirects to). The query and fragment of the
/// base take no part: a "/" inside them says nothing about the directory.
BaseUrl SplitBase(const std::string& url) {
    BaseUrl base;
    platform::UrlComponents parts;
    if (!platform::CrackUrl(url, parts))
        return base;
    size_t end = url.find(':') + 1;
    if (url.compare(end, 2, "//") == 0) {
        end = url.find_first_of("/?#", end + 2);
        if (end == std::string::npos)
            end = url.size();
    }
    base.sitePrefix = url.substr(0, end);
    const std::string& path = parts.urlPath;
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return base;
    const std::string_view last = std::string_view(path).substr(slash + 1);
    if (!last.empty() && last.find('.') == std::string_view::npos)
        base.directory = path + "/";
    else
        base.directory = path.substr(0, slash + 1);
    return base;
}

/// Where the query or the fragment of a value begins (npos when it has neither); a plain
/// loop, where find_first_of would look each byte up in the set with a library call.
size_t FindQueryOrFragment(std::string_view value) {
    for (size_t i = 0; i < value.size(); ++i) {
        if (value[i] == '?' || value[i] == '#')
            return i;
    }
    return std::string_view::npos;
}

/// Applies one directory segment to the directory that ends `url` from `from` on (it ends in
/// "/").
void ApplySegment(std::string& url, size_t from, std::string_view segment) {
    if (segment == ".")
        return;
    if (segment == "..") {
        if (url.size() - from <= 1)
            return;
        const size_t slash = url.rfind('/', url.size() - 2);
        url.erase(slash == std::string::npos || slash < from ? from + 1 : slash + 1);
        return;
    }
    url += segment;
    url += '/';
}

/// Resolves an attribute value against the base: values with a scheme stay as they are,
/// "//host/x" takes the base's scheme, anything else is joined to the base directory (or
/// the root for "/x") with "." and ".." applied.
std::string ResolveValue(const BaseUrl& base, std::string_view value) {
    // A value has a scheme when a ":" comes before any "/", "?" or "#".
    size_t first = 0;
    while (first < value.size() && value[first] != ':' && value[first] != '/' &&
           value[first] != '?' && value[first] != '#')
        ++first;
    if (first < value.size() && value[first] == ':')
        return std::string(value);
    const size_t stop = FindQueryOrFragment(value);
    const std::string_view head = value.substr(0, stop);
    if (value.starts_with("//")) {
        const size_t schemeEnd = base.sitePrefix.find(':');
        if (schemeEnd != std::string::npos)
            return base.sitePrefix.substr(0, schemeEnd + 1) + std::string(value);
    }
    // The URL is built in one string: the site prefix, then the directory from `from` on.
    std::string url;
    url.reserve(base.sitePrefix.size() + base.directory.size() + value.size() + 1);
    url = base.sitePrefix;
    const size_t from = url.size();
    if (value.front() == '/')
        url += '/';
    else
        url += base.directory;
    const size_t lastSlash = head.rfind('/');
    std::string_view last = value;
    if (lastSlash != std::string_view::npos) {
        last = value.substr(lastSlash + 1);
        // The directory segments lie between the leading "/" (if any) and the last "/".
        const size_t start = value.front() == '/' ? 1 : 0;
        if (lastSlash >= start) {
            std::string_view dirs = head.substr(start, lastSlash - start);
            for (;;) {
                const size_t slash = dirs.find('/');
                ApplySegment(url, from, dirs.substr(0, slash));
                if (slash == std::string_view::npos)
                    break;
                dirs.remove_prefix(slash + 1);
            }
        }
    }
    // A last segment of "." or ".." names a directory, not a file.
    const std::string_view lastName = last.substr(0, FindQueryOrFragment(last));
    if (lastName == "." || lastName == "..") {
        ApplySegment(url, from, lastName);
        last.remove_prefix(lastName.size());
    }
    url += last;
    return url;
}

/// The extraction state machine; one object per page.
class LinkScanner {
  public:
    LinkScanner(const char* text, const std::string& baseUrl, std::string& title,
                CHtmlParser::StringList& links, CHtmlParser::StringList& images,
                CHtmlParser::StringList& frames, CHtmlParser::StringList& nextPages)
        : parser(text), base(SplitBase(baseUrl)), title(title), links(links), images(images),
          frames(frames), nextPages(nextPages) {}

    void Run();

  private:
    enum State {
        OUTSIDE = 0,
        TAG_START = 1,
        SKIP_TAG = 2,
        IN_ANCHOR = 3,
        IN_IMAGE = 4,
        IN_BODY = 5,
        IN_FRAME = 6,
        IN_TITLE = 7,
    };

    bool Step();
    void OnTagStart(int token);
    static State KeywordState(std::string_view identifier);
    void OnAttributeToken(int token);
    void ReadValue();
    bool ReadTitle();
    void StartTag();
    std::string_view WantedAttribute() const;
    void Add(std::string_view value);
    bool Wanted(const char* from, const char* end);
    void NoteLinkTag(const char* from, const char* end);

    CParser parser;
    BaseUrl base;
    std::string& title;
    CHtmlParser::StringList& links;
    CHtmlParser::StringList& images;
    CHtmlParser::StringList& frames;
    CHtmlParser::StringList& nextPages;
    State state = OUTSIDE;
    bool firstToken = false;
    bool afterName = false;
};

void LinkScanner::Run() {
    while (Step()) {
    }
}

/// One move of the machine; false at the end of the text.
bool LinkScanner::Step() {
    if (state == OUTSIDE || state == SKIP_TAG) {
        if (!parser.SkipToTagWhere(
                [this](const char* from, const char* end) { return Wanted(from, end); }))
            return false;
        StartTag();
        return true;
    }
    if (state == IN_TITLE)
        return ReadTitle();
    const int token = parser.NextToken();
    if (token == CParser::TOKEN_END)
        return false;
    // A tag left open ends where the next one begins.
    if (token == '<') {
        StartTag();
        if (!Wanted(parser.Position(), parser.NextTagMark()))
            state = SKIP_TAG;
        return true;
    }
    if (token == '>') {
        state = OUTSIDE;
        return true;
    }
    if (state == TAG_START)
        OnTagStart(token);
    else
        OnAttributeToken(token);
    return true;
}

/// Whether the tag from `from` to `end` goes to the tokenizer; a `<link>` tag is read here on
/// the way, whatever the answer.
inline bool LinkScanner::Wanted(const char* from, const char* end) {
    if (IsLinkTag(from)) [[unlikely]]
        NoteLinkTag(from, end);
    return MayBeKeywordTag(from, end);
}

// Kept out of line: the few `<link>` tags of a page must not slow the loop over all its tags.
__attribute__((noinline)) void LinkScanner::NoteLinkTag(const char* from, const char* end) {
    const LinkTagValues tag = ReadLinkTag(from, end);
    if (!tag.href.empty() && tag.href.size() <= CHtmlParser::kMaxValue &&
        tag.href.front() != '#' && RelNamesNextPage(tag.rel))
        nextPages.push_back(ResolveValue(base, tag.href));
}

void LinkScanner::StartTag() {
    state = TAG_START;
    firstToken = true;
    afterName = false;
}

// Every identifier of the tag, not only its name, is taken as a possible beginning of one
// of the keywords; the first keyword it begins decides.
void LinkScanner::OnTagStart(int token) {
    const bool first = firstToken;
    firstToken = false;
    if (token == '/' && first) {
        state = SKIP_TAG;
        return;
    }
    if (token != CParser::TOKEN_IDENTIFIER)
        return;
    const State found = KeywordState(parser.TokenView());
    if (found != TAG_START)
        state = found;
}

// Only a keyword of the identifier's first letter can begin with it; of "A" and "AREA",
// either leads to the same state.
LinkScanner::State LinkScanner::KeywordState(std::string_view identifier) {
    switch (identifier.front() | 0x20) {
    case 'a':
        return BeginsKeyword(identifier, "AREA") ? IN_ANCHOR : TAG_START;
    case 'i':
        return BeginsKeyword(identifier, "IMG") ? IN_IMAGE : TAG_START;
    case 'b':
        return BeginsKeyword(identifier, "BODY") ? IN_BODY : TAG_START;
    case 'f':
        return BeginsKeyword(identifier, "FRAME") ? IN_FRAME : TAG_START;
    case 't':
        return BeginsKeyword(identifier, "TITLE") ? IN_TITLE : TAG_START;
    default:
        return TAG_START;
    }
}

std::string_view LinkScanner::WantedAttribute() const {
    switch (state) {
    case IN_ANCHOR:
        return "HREF";
    case IN_BODY:
        return "BACKGROUND";
    default:
        return "SRC";
    }
}

void LinkScanner::OnAttributeToken(int token) {
    if (token == '=' && afterName) {
        afterName = false;
        ReadValue();
        return;
    }
    afterName =
        token == CParser::TOKEN_IDENTIFIER && BeginsKeyword(parser.TokenView(), WantedAttribute());
}

// A quoted value is the text between the quotes; any other runs from just after "=" to the
// next white space or ">".
void LinkScanner::ReadValue() {
    const char* start = parser.Position();
    const int token = parser.NextToken();
    if (token == CParser::TOKEN_END)
        return;
    if (token == '>') {
        state = OUTSIDE;
        return;
    }
    std::string_view value = parser.TokenView();
    if (token != CParser::TOKEN_STRING) {
        parser.SkipToValueEnd();
        value = std::string_view(start, static_cast<size_t>(parser.Position() - start));
    }
    Add(TrimLeading(value));
}

void LinkScanner::Add(std::string_view value) {
    if (value.empty() || value.size() > CHtmlParser::kMaxValue)
        return;
    // A link to a place in the same page leads nowhere new.
    if (state == IN_ANCHOR && value.front() == '#')
        return;
    std::string url = ResolveValue(base, value);
    if (state == IN_ANCHOR)
        links.push_back(std::move(url));
    else if (state == IN_FRAME)
        frames.push_back(std::move(url));
    else
        images.push_back(std::move(url));
}

/// The title is the text after the tag's ">" up to the next "<", leading blanks dropped.
bool LinkScanner::ReadTitle() {
    if (parser.SkipTo('>') == 0)
        return false;
    parser.NextToken();
    const char* start = parser.Position();
    if (parser.SkipTo('<') == 0)
        return true; // no "<": the title stays, and the next step ends the scan
    std::string_view text(start, static_cast<size_t>(parser.Position() - start));
    text = TrimLeading(text);
    if (!text.empty()) {
        size_t length = std::min(text.size(), CHtmlParser::kMaxValue);
        // Never cut a multi-byte character in two.
        while (length < text.size() && length > 0 &&
               (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80)
            --length;
        title.assign(text.substr(0, length));
    }
    state = SKIP_TAG;
    return true;
}

} // namespace

bool CHtmlParser::Parse(const std::string& path, const std::string& baseUrl, std::string& title,
                        StringList& links, StringList& images, StringList& frames) {
    if (!file.Open(path, CFileMapper::Mode::Copy)) {
        error = "Error: '" + file.GetError() + "'\nFunction: 'OpenFile()'";
        return false;
    }
    const bool ok = ParseText(file.GetData(), baseUrl, title, links, images, frames);
    file.Close();
    text = nullptr;
    return ok;
}

bool CHtmlParser::ParseText(const char* page, const std::string& baseUrl, std::string& title,
                            StringList& links, StringList& images, StringList& frames) {
    text = page ? page : "";
    title.clear();
    nextPages.clear();
    try {
        LinkScanner(text, baseUrl, title, links, images, frames, nextPages).Run();
    } catch (const std::exception& e) {
        error = std::string("Exception: '") + e.what() + "'\nFunction: 'Parse()'";
        return false;
    } catch (...) {
        error = "Exception in function: 'Parse()'";
        return false;
    }
    return true;
}
