/*
 * Turns the text of an import file into a list of keys with their values, without writing to the
 * registry itself. Parse cuts the text into lines and gives each to ParseLine, which sends
 * bracketed lines to ParseKeyLine and other content to ParseValueLine. A value joins the key added
 * last, so the order of lines matters. Trouble is reported through Fail, which stores the message
 * with the current line number and returns false; that false travels up to Parse, which stops
 * there.
 */
#include "tools/twreg_import.h"

#include "platform/base/text.h"
#include "platform/registry/registry_path.h"

namespace twreg {
namespace {

std::string_view SkipSpaces(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    return text;
}

// The next run of characters up to a space.
std::string_view Word(std::string_view& text) {
    // The space itself stays in `text`, so callers skip it afterwards. Without a space, the whole
    // rest is the word.
    size_t end = text.find_first_of(" \t");
    std::string_view word = text.substr(0, end);
    text.remove_prefix(word.size());
    return word;
}

} // namespace

bool CTwregImport::Parse(std::string_view text) {
    // Everything is reset first, so one object can parse several texts in turn.
    keys_.clear();
    error_.clear();
    state_ = State::Start;
    line_ = 0;
    // Editors on some systems start a UTF-8 file with a byte-order mark.
    constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
    if (text.starts_with(kByteOrderMark))
        text.remove_prefix(kByteOrderMark.size());
    while (!text.empty()) {
        ++line_;
        size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // A last line without a newline still counts: `end` is npos, and the emptied text ends the
        // loop.
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (!ParseLine(line)) {
            // Keys read before the bad line are dropped, so Keys() never offers half a file.
            // error_ stays for the caller.
            keys_.clear();
            return false;
        }
    }
    return true;
}

bool CTwregImport::Fail(const std::string& what) {
    error_ = "line " + std::to_string(line_) + ": " + what;
    return false;
}

bool CTwregImport::ParseLine(std::string_view line) {
    std::string_view trimmed = platform::TrimSpaces(line);
    if (trimmed.empty() || trimmed.front() == ';' || trimmed.front() == '#')
        return true;
    if (trimmed.front() == '[')
        return ParseKeyLine(trimmed);
    if (state_ == State::Start)
        return Fail("a value line comes before the first [key] line");
    return ParseValueLine(trimmed);
}

bool CTwregImport::ParseKeyLine(std::string_view line) {
    if (line.size() < 2 || line.back() != ']')
        return Fail("a key line must end with ']'");
    std::string name;
    // Decoding comes after the outer brackets are cut off and before the name is split, so
    // "[HKCU\50%25]" names the key "HKCU\50%".
    if (!DecodeKeyLine(line.substr(1, line.size() - 2), name))
        return Fail("a key name holds a '%' that is not followed by two hex digits");
    ImportKey key;
    std::string error;
    if (!ParseKeyName(name, key.key, error))
        return Fail(error);
    keys_.push_back(std::move(key));
    state_ = State::InKey;
    return true;
}

bool CTwregImport::ParseValueLine(std::string_view line) {
    std::string name;
    // '@' stands for the empty value name. front() needs a non-empty line, which ParseLine has
    // checked.
    bool named = line.front() != '@';
    std::string error;
    if (!named)
        line.remove_prefix(1);
    else if (!Unquote(line, name, error))
        return Fail("value name: " + error);
    // Checked after unquoting, because the escapes \0 and \x00 can put a zero byte into the name.
    if (name.size() > platform::registry::kMaxValueNameLength ||
        name.find('\0') != std::string::npos)
        return Fail("a value name is over 16383 characters long or holds a zero byte");
    line = SkipSpaces(line);
    if (line.empty() || line.front() != '=')
        return Fail("'=' was expected after the value name");
    line = SkipSpaces(line.substr(1));
    std::string_view typeWord = Word(line);
    platform::DWORD type = platform::REG_NONE;
    Value value;
    if (ParseTypeName(typeWord, type)) {
        if (!ParseData(type, SkipSpaces(line), value))
            return false;
    } else if (platform::StartsWithNoCase(typeWord, "hex(") && typeWord.back() == ')') {
        // "hex(7)" has six characters, so substr(4, 1) yields "7". The shortest word that gets
        // here is "hex()", whose empty number ParseDword refuses.
        if (!ParseDword(typeWord.substr(4, typeWord.size() - 5), value.type, error))
            return Fail("type number: " + error);
        if (!FromHex(SkipSpaces(line), value.data, error))
            return Fail(error);
    } else {
        return Fail("unknown type '" + std::string(typeWord) +
                    "' (sz, dword, binary, multi or hex(N))");
    }
    if (value.type == platform::REG_DWORD && value.data.size() != sizeof(platform::DWORD))
        return Fail("a DWORD value must be four bytes long");
    // keys_ cannot be empty here, because ParseLine refuses value lines until a key line was
    // accepted. Repeated names are kept in file order.
    keys_.back().values.emplace_back(std::move(name), std::move(value));
    return true;
}

bool CTwregImport::ParseData(platform::DWORD type, std::string_view rest, Value& value) {
    value.type = type;
    std::string error;
    if (type == platform::REG_BINARY) {
        if (!FromHex(rest, value.data, error))
            return Fail(error);
        return true;
    }
    if (type == platform::REG_DWORD) {
        platform::DWORD number = 0;
        if (!ParseDword(rest, number, error))
            return Fail(error);
        // The bytes are stored in the machine's own order; FormatValueLine copies them back the
        // same way.
        value.data.assign(reinterpret_cast<const char*>(&number), sizeof number);
        return true;
    }
    std::vector<std::string> strings;
    while (!rest.empty()) {
        std::string item;
        if (!Unquote(rest, item, error))
            return Fail(error);
        if (!rest.empty() && rest.front() != ' ' && rest.front() != '\t')
            return Fail("a space must follow a closing quote");
        strings.push_back(std::move(item));
        rest = SkipSpaces(rest);
    }
    if (type == platform::REG_SZ) {
        if (strings.size() != 1)
            return Fail("an sz value takes exactly one quoted string");
        value.data = std::move(strings.front());
        return true;
    }
    // In the joined data an empty string would look like the end of the list, and a zero byte
    // would cut its string in two. No strings at all is allowed and gives an empty list.
    for (const std::string& item : strings) {
        if (item.empty() || item.find('\0') != std::string::npos)
            return Fail("a string of a multi value must not be empty or hold a zero byte");
    }
    value.data = JoinMulti(strings);
    return true;
}

} // namespace twreg
