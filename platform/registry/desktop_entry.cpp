/*
 * Converts between a command and the text of a desktop entry. Two layers of encoding are involved:
 * Exec quoting, which protects one argument, and the string escapes of the file format, applied on
 * top of it. Format quotes and then escapes; Parse undoes the escapes while it fills the key map,
 * and Command undoes the quoting. A change to one direction needs the matching change in the
 * other, or written commands no longer read back the same.
 */
#include "platform/registry/desktop_entry.h"

#include "platform/base/text.h"

namespace platform::registry {
namespace {

constexpr std::string_view kReserved = " \t\n\"'\\><~|&;$*?#()`";
constexpr std::string_view kGroup = "[Desktop Entry]";

bool IsTrue(const std::string& value) {
    return value == "true" || value == "1";
}

} // namespace

CDesktopEntry CDesktopEntry::Parse(std::string_view text) {
    CDesktopEntry entry;
    bool inGroup = false;
    while (!text.empty()) {
        size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        std::string_view trimmed = TrimSpaces(line);
        if (trimmed.empty() || trimmed.front() == '#')
            continue;
        if (trimmed.front() == '[') {
            inGroup = trimmed == kGroup;
            continue;
        }
        // Works on the untrimmed line so that trailing blanks stay part of the value; only the
        // blanks right after "=" are dropped.
        size_t equals = line.find('=');
        if (!inGroup || equals == std::string_view::npos)
            continue;
        std::string key(TrimSpaces(line.substr(0, equals)));
        if (key.empty() || key.find('[') != std::string::npos)
            continue;
        std::string_view value = line.substr(equals + 1);
        while (!value.empty() && (value.front() == ' ' || value.front() == '\t'))
            value.remove_prefix(1);
        entry.keys_.emplace(key, UnescapeValue(value));
    }
    return entry;
}

std::string CDesktopEntry::Format(const std::string& name, const std::string& command) {
    std::string text(kGroup);
    text += "\nType=Application\nName=" + EscapeValue(name);
    // Quoting has to come before escaping. The command a$b becomes "a\$b" with its quotes, and the
    // file then holds "a\\$b"; Parse turns the double backslash back into one before SplitExec
    // sees it.
    text += "\nExec=" + EscapeValue(QuoteArgument(command));
    text += "\n" + std::string(kMarkerKey) + "=true\n";
    return text;
}

std::string CDesktopEntry::Get(const std::string& key) const {
    auto found = keys_.find(key);
    return found == keys_.end() ? std::string() : found->second;
}

bool CDesktopEntry::IsOurs() const {
    return IsTrue(Get(kMarkerKey));
}

bool CDesktopEntry::IsHidden() const {
    return IsTrue(Get("Hidden"));
}

std::string CDesktopEntry::Command() const {
    std::string exec = Get("Exec");
    std::vector<std::string> arguments;
    // Falls back to the raw line for entries with several arguments, since joining the split parts
    // would lose where the quotes were.
    if (SplitExec(exec, arguments) && arguments.size() == 1)
        return arguments.front();
    return exec;
}

std::string CDesktopEntry::QuoteArgument(const std::string& argument) {
    bool quote = argument.empty() || argument.find_first_of(kReserved) != std::string::npos;
    std::string result = quote ? "\"" : "";
    for (char c : argument) {
        // Doubled with or without quotes, because "%" introduces field codes in an Exec line: 100%
        // is written as 100%%.
        if (c == '%')
            result += '%';
        if (quote && (c == '"' || c == '`' || c == '$' || c == '\\'))
            result += '\\';
        result += c;
    }
    if (quote)
        result += '"';
    return result;
}

// Reads the line one character at a time through four states and reverses QuoteArgument. "%%" is
// collapsed before the state is considered, except right after a backslash, where the next
// character is taken as it is. On failure, arguments may already hold the parts split so far.
bool CDesktopEntry::SplitExec(std::string_view exec, std::vector<std::string>& arguments) {
    arguments.clear();
    enum class State { Between, Plain, Quoted, QuotedEscape } state = State::Between;
    std::string current;
    for (size_t i = 0; i < exec.size(); ++i) {
        char c = exec[i];
        if (c == '%' && state != State::QuotedEscape && i + 1 < exec.size() && exec[i + 1] == '%')
            ++i; // "%%" is a literal "%"
        switch (state) {
        case State::Between:
            if (c == ' ' || c == '\t')
                break;
            state = c == '"' ? State::Quoted : State::Plain;
            if (c != '"')
                current += c;
            break;
        case State::Plain:
            if (c == ' ' || c == '\t') {
                arguments.push_back(std::move(current));
                current.clear();
                state = State::Between;
            } else {
                current += c;
            }
            break;
        case State::Quoted:
            // A closing quote leads to Plain and not to Between, so "a b"c is the single argument
            // a bc, and an empty pair of quotes still yields one empty argument.
            if (c == '\\')
                state = State::QuotedEscape;
            else if (c == '"')
                state = State::Plain; // the argument goes on until the next space
            else
                current += c;
            break;
        case State::QuotedEscape:
            current += c;
            state = State::Quoted;
            break;
        }
    }
    if (state == State::Quoted || state == State::QuotedEscape)
        return false;
    if (state == State::Plain)
        arguments.push_back(std::move(current));
    return true;
}

std::string CDesktopEntry::EscapeValue(const std::string& value) {
    std::string result;
    for (size_t i = 0; i < value.size(); ++i) {
        char c = value[i];
        switch (c) {
        case '\\':
            result += "\\\\";
            break;
        case '\n':
            result += "\\n";
            break;
        case '\t':
            result += "\\t";
            break;
        case '\r':
            result += "\\r";
            break;
        case ' ':
            // Parse strips blanks at the start of a value, so a leading space must be written as
            // \s to survive. Later spaces are kept as they are, which leaves paths readable.
            result += i == 0 ? "\\s" : " ";
            break;
        default:
            result += c;
        }
    }
    return result;
}

std::string CDesktopEntry::UnescapeValue(std::string_view value) {
    std::string result;
    for (size_t i = 0; i < value.size(); ++i) {
        // A lone backslash at the very end has nothing to escape and is kept.
        if (value[i] != '\\' || i + 1 == value.size()) {
            result += value[i];
            continue;
        }
        switch (value[++i]) {
        case 's':
            result += ' ';
            break;
        case 'n':
            result += '\n';
            break;
        case 't':
            result += '\t';
            break;
        case 'r':
            result += '\r';
            break;
        case '\\':
            result += '\\';
            break;
        // An unknown escape keeps its backslash, so \x stays \x and no text is lost.
        default:
            result += '\\';
            result += value[i];
        }
    }
    return result;
}

} // namespace platform::registry
