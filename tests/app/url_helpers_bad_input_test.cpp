// Every URL and path helper takes any text: nothing overruns, throws or returns a name that
// escapes its folder.
#include "app/url_helpers.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Shared by all tests below: runs of 64 KiB against fixed buffers and slow loops, NULs and control
// bytes, schemes without a host, cut-off addresses and bytes that are no valid UTF-8. Strings with
// a NUL inside carry their length, since they would otherwise end there.
std::vector<std::string> BadInputs() {
    return {
        "",
        std::string(64 * 1024, 'a'),
        std::string(64 * 1024, '/'),
        "http://" + std::string(64 * 1024, 'x') + ".com/",
        "http://h/" + std::string(64 * 1024, '.'),
        std::string("\0", 1),
        std::string("http://h/\0x.gif", 15),
        "\x01\x02\x1f\x7f\r\n\t",
        "%00",
        "http://%00/%00",
        "http://",
        "://",
        "#",
        "?#;",
        "ftp.",
        "/",
        "\\",
        ".",
        "..",
        "....",
        "http://h:99999999999/",
        "http://[::1",
        "http://h/..",
        "http://user:pass@/",
        "\xff\xfe\xc3",
    };
}

// A name without separators that is not "." or ".." cannot lead out of the folder it is joined to.
// The empty name passes. Messages show 40 characters because some inputs are huge.
void ExpectPlainFileName(const std::string& name, const std::string& input) {
    EXPECT_EQ(name.find_first_of("/\\"), std::string::npos) << input.substr(0, 40);
    EXPECT_NE(name, ".");
    EXPECT_NE(name, "..");
}

TEST(UrlHelpersBadInput, UrlHelpersTakeAnyText) {
    for (const std::string& input : BadInputs()) {
        // Helpers that edit their argument get a fresh copy each time, so one cannot shorten the
        // input of the next. Where no result is checked, the point is that the call returns.
        std::string url = input;
        IsHttpUrl(url);
        EXPECT_LE(url.size(), input.size());
        url = input;
        MakeHttpUrl(url);
        url = input;
        AddScheme(url);
        url = input;
        CutFragment(url);
        CutTrailingSlash(url);
        std::string a, b, c, d, e;
        SplitUrl(input, a, b, c, d, e);
        GetServerName(input, a);
        GetServerPrefix(input, a);
        GetHostAndPort(input);
        EXPECT_LE(GetUrlExtension(input).size(), input.size());
        ExpectPlainFileName(GetFileNameForUrl(input), input);
    }
}

TEST(UrlHelpersBadInput, PathHelpersTakeAnyText) {
    for (const std::string& input : BadInputs()) {
        std::string path = input;
        AddBackslash(path);
        // The empty path stays empty; a slash there would turn it into the root.
        EXPECT_TRUE(path.empty() || path.back() == '/');
        DirectoryExists(input);
        FileExists(input);
        EXPECT_LE(GetFileName(input).size(), input.size());
        // The limit is at least 1, which leaves room for a one-character result even from an empty
        // input.
        EXPECT_LE(GetDirectory(input).size(), std::max<size_t>(input.size(), 1));
        EXPECT_LE(GetExtension(input).size(), input.size());
        EXPECT_LE(GetBaseName(input).size(), input.size());
        std::string name = MakeValidFileName(input);
        // Characters are replaced one for one or several by one, so the name cannot grow.
        EXPECT_LE(name.size(), input.size());
        // The length 13 includes the NUL at the end, which makes it one of the characters searched
        // for.
        EXPECT_EQ(name.find_first_of(std::string("\"'*,/:;<>?\\|\0", 13)), std::string::npos);
        ExpectPlainFileName(name, input);
    }
}

TEST(UrlHelpersBadInput, ResolveHostAddressRefusesWhatIsNoHostName) {
    for (const std::string& input : BadInputs()) {
        if (input == "ftp.")
            continue; // a real host name: the resolver would be asked
        std::string address = "kept";
        // The run of 64 K letters has no forbidden character, but it is far beyond the 63 that DNS
        // allows in a label.
        EXPECT_FALSE(ResolveHostAddress(input, address)) << input.substr(0, 40);
        EXPECT_EQ(address, "kept");
    }
}

} // namespace
