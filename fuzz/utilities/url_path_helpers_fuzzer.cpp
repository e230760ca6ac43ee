// Feeds arbitrary text to the URL and path helpers and checks what their results promise.
#include "app/url_helpers.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

// Traps on a false condition, which ends the run at the promise that failed. The same input text
// goes through the URL helpers and then the path helpers; some results are checked, while other
// calls only have to return.
void Check(bool condition) {
    if (!condition)
        __builtin_trap();
}

// An empty name passes, since only dot names and separators are refused.
bool IsPlainName(const std::string& name) {
    return name != "." && name != ".." && name.find_first_of("/\\") == std::string::npos;
}

void FuzzUrlHelpers(const std::string& input) {
    std::string url = input;
    IsHttpUrl(url);
    Check(url.size() <= input.size());
    // The helpers edit their argument in place, so the input is copied again to keep one helper's
    // changes from reaching the next.
    url = input;
    MakeHttpUrl(url);
    url = input;
    AddScheme(url);
    url = input;
    bool cut = CutFragment(url);
    // The return value must tell whether a '#' was there: "a#b" has to give true and leave no '#'
    // behind.
    Check(cut == (input.find('#') != std::string::npos));
    Check(url.find('#') == std::string::npos);
    CutTrailingSlash(url);
    std::string scheme, host, path, extra, extension;
    SplitUrl(input, scheme, host, path, extra, extension);
    GetServerName(input, host);
    GetServerPrefix(input, host);
    GetHostAndPort(input);
    Check(GetUrlExtension(input).find('/') == std::string::npos);
    Check(IsPlainName(GetFileNameForUrl(input)));
}

void FuzzPathHelpers(const std::string& input) {
    std::string path = input;
    AddBackslash(path);
    Check(path.empty() || path.back() == '/');
    Check(GetFileName(input).size() <= input.size());
    GetDirectory(input);
    Check(GetExtension(input).find('/') == std::string::npos);
    Check(GetBaseName(input).find('/') == std::string::npos);
    std::string name = MakeValidFileName(input);
    Check(name.size() <= input.size());
    Check(IsPlainName(name));
    // Without the cast, bytes from 0x80 up would be negative where char is signed and would fail
    // the control-character test.
    for (char c : name)
        Check(static_cast<unsigned char>(c) >= 0x20 && c != 0x7F);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string input(reinterpret_cast<const char*>(data), data ? size : 0);
    FuzzUrlHelpers(input);
    FuzzPathHelpers(input);
    return 0;
}
