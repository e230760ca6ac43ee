#include "tools/twreg_text.h"

#include "platform/base/text.h"
#include "platform/registry/registry_path.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace twreg {
namespace {

using platform::DWORD;

struct RootName {
    const char* shortName;
    const char* longName;
    platform::HKEY root;
};

constexpr RootName kRoots[] = {
    {"HKCU", "HKEY_CURRENT_USER", platform::HKEY_CURRENT_USER},
    {"HKLM", "HKEY_LOCAL_MACHINE", platform::HKEY_LOCAL_MACHINE},
    {"HKCR", "HKEY_CLASSES_ROOT", platform::HKEY_CLASSES_ROOT},
    {"HKU", "HKEY_USERS", platform::HKEY_USERS},
    // Read-only views of the monitored line's byte counters.
    {"HKPD", "HKEY_PERFORMANCE_DATA", platform::HKEY_PERFORMANCE_DATA},
    {"HKDD", "HKEY_DYN_DATA", platform::HKEY_DYN_DATA},
};

// Returns 0 to 15, or -1 for a character that is not a hex digit; both cases of letters count.
int HexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    c = platform::ToLowerAscii(c);
    return (c >= 'a' && c <= 'f') ? c - 'a' + 10 : -1;
}

const char kHex[] = "0123456789abcdef";

// A key name cut to a length that fits an error message.
std::string Shortened(std::string_view text) {
    // Text of up to 80 bytes is kept whole; a longer one becomes 83 bytes with the dots.
    constexpr size_t kShown = 80;
    return text.size() <= kShown ? std::string(text) : std::string(text.substr(0, kShown)) + "...";
}

} // namespace

bool ParseKeyName(std::string_view text, KeyName& key, std::string& error) {
    size_t slash = text.find('\\');
    std::string_view rootText = text.substr(0, slash);
    const RootName* found = nullptr;
    for (const RootName& root : kRoots) {
        if (platform::EqualsNoCase(rootText, root.shortName) ||
            platform::EqualsNoCase(rootText, root.longName))
            found = &root;
    }
    if (!found) {
        error = "key '" + std::string(text) +
                "' does not start with HKCU, HKLM, HKCR, HKU, HKPD or HKDD (or their long "
                "names)";
        return false;
    }
    key.root = found->root;
    key.path = slash == std::string_view::npos ? "" : std::string(text.substr(slash + 1));
    std::vector<std::string> names;
    if (slash != std::string_view::npos && key.path.empty()) {
        error = "key '" + std::string(text) + "' ends with an empty name";
        return false;
    }
    if (!platform::registry::SplitKeyPath(key.path, names)) {
        error = "key '" + std::string(text) +
                "' is malformed (an empty name, a name over 255 characters or a zero byte)";
        return false;
    }
    size_t depth = KeyDepth(key);
    if (depth > platform::registry::kMaxKeyDepth) {
        error = "key '" + Shortened(text) + "' is " + std::to_string(depth) + " levels deep; " +
                DepthLimitText();
        return false;
    }
    return true;
}

std::string DepthLimitText() {
    return "the registry holds keys at most " + std::to_string(platform::registry::kMaxKeyDepth) +
           " levels deep";
}

size_t KeyDepth(const KeyName& key) {
    if (key.path.empty())
        return 0;
    // HKCR is HKLM\Software\Classes: its keys lie two levels deeper in the registry.
    size_t below = key.root == platform::HKEY_CLASSES_ROOT ? 2 : 0;
    // There is one name more than there are backslashes: "HKCU\Software\Vendor" gives 0 + 1 + 1 =
    // 2, and "HKCR\.txt\shell" gives 2 + 1 + 1 = 4.
    return below + 1 + static_cast<size_t>(std::count(key.path.begin(), key.path.end(), '\\'));
}

std::string FormatKeyName(const KeyName& key) {
    std::string text;
    for (const RootName& root : kRoots) {
        if (root.root == key.root)
            text = root.longName;
    }
    if (!key.path.empty())
        text += "\\" + key.path;
    return text;
}

std::string EncodeKeyLine(const std::string& name) {
    std::string text;
    // The unsigned type matters: as a negative char, a byte from 0x80 up would pass the test for
    // control bytes and index kHex out of range. Such bytes, and so UTF-8 names, are copied
    // unchanged. A newline becomes "%0a" and '%' becomes "%25".
    for (unsigned char c : name) {
        if (c < 0x20 || c == 0x7F || c == '%') {
            text += '%';
            text += kHex[c >> 4];
            text += kHex[c & 15];
        } else {
            text += static_cast<char>(c);
        }
    }
    return text;
}

bool DecodeKeyLine(std::string_view text, std::string& name) {
    name.clear();
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            name += text[i];
            continue;
        }
        // A digit beyond the end counts as -1, so "100%" and "%2" are refused without reading past
        // the text.
        int high = i + 1 < text.size() ? HexDigit(text[i + 1]) : -1;
        int low = i + 2 < text.size() ? HexDigit(text[i + 2]) : -1;
        if (high < 0 || low < 0)
            return false;
        name += static_cast<char>(high * 16 + low);
        // Skips the two digits; the loop's own step moves past the '%'.
        i += 2;
    }
    return true;
}

std::string Quote(std::string_view text) {
    std::string result = "\"";
    for (unsigned char c : text) {
        switch (c) {
        case '\\':
            result += "\\\\";
            break;
        case '"':
            result += "\\\"";
            break;
        case '\n':
            result += "\\n";
            break;
        case '\r':
            result += "\\r";
            break;
        case '\t':
            result += "\\t";
            break;
        case '\0':
            result += "\\0";
            break;
        default:
            // The remaining control bytes take two hex digits, so 0x1B becomes \x1b. Together with
            // the named escapes this keeps the result on one line.
            if (c < 0x20 || c == 0x7F) {
                result += "\\x";
                result += kHex[c >> 4];
                result += kHex[c & 15];
            } else {
                result += static_cast<char>(c);
            }
        }
    }
    return result + "\"";
}

// `text` moves forward only on success. From "a\"b" x the result is a"b, and the space and x
// remain for the caller.
bool Unquote(std::string_view& text, std::string& result, std::string& error) {
    result.clear();
    if (text.empty() || text.front() != '"') {
        error = "a quoted string was expected";
        return false;
    }
    size_t i = 1;
    for (; i < text.size() && text[i] != '"'; ++i) {
        char c = text[i];
        // A raw tab is accepted, although Quote writes it as \t.
        if (static_cast<unsigned char>(c) < 0x20 && c != '\t') {
            error = "a control character inside a string must be escaped";
            return false;
        }
        if (c != '\\') {
            result += c;
            continue;
        }
        // A backslash as the last character leaves the loop with `i` at the end, which is reported
        // below as a string that is not closed.
        if (++i == text.size())
            break;
        switch (text[i]) {
        case '\\':
            result += '\\';
            break;
        case '"':
            result += '"';
            break;
        case 'n':
            result += '\n';
            break;
        case 'r':
            result += '\r';
            break;
        case 't':
            result += '\t';
            break;
        case '0':
            result += '\0';
            break;
        case 'x': {
            int high = i + 1 < text.size() ? HexDigit(text[i + 1]) : -1;
            int low = i + 2 < text.size() ? HexDigit(text[i + 2]) : -1;
            if (high < 0 || low < 0) {
                error = "\\x must be followed by two hex digits";
                return false;
            }
            result += static_cast<char>(high * 16 + low);
            i += 2;
            break;
        }
        default:
            error = std::string("unknown escape \\") + text[i];
            return false;
        }
    }
    if (i >= text.size()) {
        error = "a string is not closed";
        return false;
    }
    // `i` stands on the closing quote, so i + 1 characters are used up.
    text.remove_prefix(i + 1);
    return true;
}

std::string ToHex(std::string_view bytes) {
    std::string hex;
    for (unsigned char c : bytes) {
        hex += kHex[c >> 4];
        hex += kHex[c & 15];
    }
    return hex;
}

bool FromHex(std::string_view hex, std::string& bytes, std::string& error) {
    bytes.clear();
    // An even length also keeps hex[i + 1] in range below. Empty input passes and gives no bytes,
    // which is how an empty binary value is read.
    if (hex.size() % 2) {
        error = "hex data '" + std::string(hex) + "' has an odd number of digits";
        return false;
    }
    for (size_t i = 0; i < hex.size(); i += 2) {
        int high = HexDigit(hex[i]);
        int low = HexDigit(hex[i + 1]);
        if (high < 0 || low < 0) {
            error = "hex data '" + std::string(hex) + "' holds a character that is not a hex digit";
            return false;
        }
        bytes += static_cast<char>(high * 16 + low);
    }
    return true;
}

bool ParseDword(std::string_view text, DWORD& value, std::string& error) {
    uint64_t number = 0;
    // Ten digits are enough for 4294967295 and cannot overflow 64 bits, so 4294967296 is caught by
    // the comparison below. Longer text is refused even when it only has extra leading zeros.
    bool ok = !text.empty() && text.size() <= 10;
    for (char c : text) {
        ok = ok && c >= '0' && c <= '9';
        number = number * 10 + static_cast<uint64_t>(c - '0');
    }
    if (!ok || number > 0xFFFFFFFFull) {
        error =
            "'" + std::string(text) + "' is not a DWORD (a decimal number from 0 to 4294967295)";
        return false;
    }
    value = static_cast<DWORD>(number);
    return true;
}

// Case does not matter. `type` is left alone when the name is unknown, and the importer then tries
// the hex(N) form.
bool ParseTypeName(std::string_view name, DWORD& type) {
    struct Name {
        const char* text;
        DWORD type;
    };
    static const Name kNames[] = {{"sz", platform::REG_SZ},
                                  {"dword", platform::REG_DWORD},
                                  {"binary", platform::REG_BINARY},
                                  {"multi", platform::REG_MULTI_SZ}};
    for (const Name& known : kNames) {
        if (platform::EqualsNoCase(name, known.text)) {
            type = known.type;
            return true;
        }
    }
    return false;
}

bool SplitMulti(const std::string& data, std::vector<std::string>& strings) {
    strings.clear();
    // With a zero known to be last, the find below succeeds at every start inside the data.
    if (data.empty() || data.back() != '\0')
        return false;
    size_t start = 0;
    while (start < data.size()) {
        size_t end = data.find('\0', start);
        // An empty string marks the end of the list. For "one\0two\0\0" the starts are 0, 4 and 8;
        // at 8 the zero is found at once, and 8 + 1 equals the size of 9.
        if (end == start)
            return end + 1 == data.size(); // the final zero, and nothing after it
        strings.push_back(data.substr(start, end - start));
        start = end + 1;
    }
    return false; // the last string was not followed by the closing zero
}

// Each string gets its own zero and the list one more, so no strings give a single zero byte. The
// strings must be non-empty and free of zero bytes, or SplitMulti cannot recover them.
std::string JoinMulti(const std::vector<std::string>& strings) {
    std::string data;
    for (const std::string& item : strings)
        data += item + '\0';
    return data + '\0';
}

std::string FormatValueLine(const std::string& name, const Value& value) {
    std::string line = name.empty() ? "@" : Quote(name);
    line += " = ";
    std::vector<std::string> strings;
    switch (value.type) {
    case platform::REG_SZ:
        return line + "sz " + Quote(value.data);
    case platform::REG_DWORD:
        if (value.data.size() != sizeof(DWORD))
            break;
        {
            // The braces around this block keep `number` out of the later cases, since a jump to a
            // case label may not pass an initialised variable.
            DWORD number = 0;
            std::memcpy(&number, value.data.data(), sizeof number);
            return line + "dword " + std::to_string(number);
        }
    case platform::REG_BINARY:
        return line + (value.data.empty() ? "binary" : "binary " + ToHex(value.data));
    case platform::REG_MULTI_SZ:
        // A malformed list leaves the switch before anything is added to `line`, so the hex form
        // below starts clean.
        if (!SplitMulti(value.data, strings))
            break;
        line += "multi";
        for (const std::string& item : strings)
            line += " " + Quote(item);
        return line;
    default:
        break;
    }
    line += "hex(" + std::to_string(value.type) + ")";
    // Empty data adds no trailing space after the type.
    return value.data.empty() ? line : line + " " + ToHex(value.data);
}

} // namespace twreg
