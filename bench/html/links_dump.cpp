// Prints everything the link extractor, the tag reader and the tokenizer take from every page under
// the given folders, so that two builds can be compared page by page:
//   tw_links_dump /usr/share/doc/python3-doc/html /usr/share/debian-reference > a.txt
// and the same with the other build, then `cmp a.txt b.txt` ("next" lines are the pages a page
// names as the ones to read next: drop them with grep -v '^next ' to compare with a build that
// has none). Pages are visited in name order; each page's base URL is made from its path, so
// that relative links resolve.
#include "prefetch/html/html_parser.h"
#include "prefetch/html/html_tag_parser.h"
#include "prefetch/html/parser.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

namespace {

std::vector<std::string> FindPages(const std::vector<std::string>& folders) {
    std::vector<std::string> pages;
    for (const std::string& folder : folders) {
        std::error_code ec;
        const auto options = std::filesystem::directory_options::follow_directory_symlink |
                             std::filesystem::directory_options::skip_permission_denied;
        for (auto it = std::filesystem::recursive_directory_iterator(folder, options, ec);
             !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
            const std::string path = it->path().string();
            if (it->is_regular_file(ec) && (path.ends_with(".html") || path.ends_with(".htm")))
                pages.push_back(path);
        }
    }
    std::sort(pages.begin(), pages.end());
    return pages;
}

/// The text on one line: line ends, tabs and backslashes escaped.
std::string Escaped(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        if (c == '\\')
            out += "\\\\";
        else if (c == '\n')
            out += "\\n";
        else if (c == '\r')
            out += "\\r";
        else
            out += c;
    }
    return out;
}

void PrintList(const char* kind, const CHtmlParser::StringList& urls) {
    for (const std::string& url : urls)
        std::printf("%s %s\n", kind, Escaped(url).c_str());
}

void DumpLinks(const std::string& text, const std::string& baseUrl) {
    CHtmlParser parser;
    std::string title;
    CHtmlParser::StringList links, images, frames;
    if (!parser.ParseText(text.c_str(), baseUrl, title, links, images, frames))
        std::printf("error %s\n", parser.GetError().c_str());
    std::printf("title %s\n", Escaped(title).c_str());
    PrintList("link", links);
    PrintList("image", images);
    PrintList("frame", frames);
    PrintList("next", parser.GetNextPages());
}

void DumpTags(const std::string& text) {
    CHtmlTagParser parser;
    parser.OpenText(text);
    while (const CHtmlTag* tag = parser.NextTag()) {
        std::printf("tag %s%s %d", tag->IsClosing() ? "/" : "", tag->GetName().c_str(),
                    tag->GetIndex());
        for (const auto& [name, value] : tag->GetAttributes())
            std::printf(" %s=[%s]", name.c_str(), Escaped(value).c_str());
        std::printf(" |%s\n", Escaped(tag->GetText()).c_str());
    }
}

/// The tokenizer's whole stream (kinds, texts and line numbers), folded into one FNV-1a hash.
void DumpTokens(const std::string& text) {
    uint64_t hash = 14695981039346656037ull;
    const auto fold = [&hash](const void* data, size_t size) {
        for (size_t i = 0; i < size; ++i) {
            hash ^= static_cast<const unsigned char*>(data)[i];
            hash *= 1099511628211ull;
        }
    };
    CParser parser(text.c_str());
    size_t count = 0;
    for (int token; (token = parser.NextToken()) != CParser::TOKEN_END; ++count) {
        const int line = parser.Line();
        fold(&token, sizeof token);
        fold(&line, sizeof line);
        fold(parser.TokenView().data(), parser.TokenView().size());
    }
    std::printf("tokens %zu %016llx\n", count, static_cast<unsigned long long>(hash));
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s FOLDER...\n", argv[0]);
        return 2;
    }
    const std::vector<std::string> pages = FindPages({argv + 1, argv + argc});
    for (const std::string& path : pages) {
        std::ifstream in(path, std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(in)),
                               std::istreambuf_iterator<char>());
        std::printf("page %s\n", path.c_str());
        DumpLinks(text, "http://docs.example" + path);
        DumpTags(text);
        DumpTokens(text);
    }
    std::fprintf(stderr, "%zu pages\n", pages.size());
    return 0;
}
