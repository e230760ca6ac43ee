/*
 * Reads and writes browser settings kept as user_pref("name", value); lines. Load passes the
 * file's text to Parse, which gives ParseLine one line at a time; accepted settings land in
 * `values`, and Save writes them back through Serialize. Values are held as literal source text,
 * strings with their quotes, so Serialize can emit them unchanged. Lines are matched against this
 * one form and not run as JavaScript.
 */
#include "peers/navigator/nav_prefs.h"

#include "platform/base/text.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

namespace {

/// Reads a JavaScript string literal at `at` (after its opening quote); false when it does
/// not end on this line.
bool ReadString(std::string_view line, size_t& at, char quote, std::string& out) {
    while (at < line.size()) {
        char c = line[at++];
        if (c == quote)
            return true;
        if (c == '\\') {
            if (at >= line.size())
                return false;
            char e = line[at++];
            out += e == 'n' ? '\n' : e == 't' ? '\t' : e;
            continue;
        }
        out += c;
    }
    return false;
}

void SkipBlanks(std::string_view line, size_t& at) {
    while (at < line.size() && (line[at] == ' ' || line[at] == '\t' || line[at] == '\r'))
        ++at;
}

bool IsValueChar(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-' ||
           c == '.' || c == '+';
}

} // namespace

// A newline must be escaped because Parse splits the text at newlines before it looks at quotes.
// For example, a"b becomes "a\"b".
std::string CNavPrefs::Quote(std::string_view text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\')
            out += '\\';
        if (c == '\n') {
            out += "\\n";
            continue;
        }
        out += c;
    }
    return out + '"';
}

bool CNavPrefs::ParseLine(std::string_view line) {
    size_t at = 0;
    SkipBlanks(line, at);
    if (line.substr(at, 9) != "user_pref")
        return false;
    // A longer word such as user_preference( fails at the next test, where '(' is expected but 'e'
    // is found.
    at += 9;
    SkipBlanks(line, at);
    if (at >= line.size() || line[at++] != '(')
        return false;
    SkipBlanks(line, at);
    if (at >= line.size() || (line[at] != '"' && line[at] != '\''))
        return false;
    std::string name;
    // `at` is passed by reference and the increment is done before the body runs, so ReadString
    // starts just after the opening quote.
    if (!ReadString(line, at, line[at++], name))
        return false;
    SkipBlanks(line, at);
    if (at >= line.size() || line[at++] != ',')
        return false;
    SkipBlanks(line, at);
    std::string value;
    if (at < line.size() && (line[at] == '"' || line[at] == '\'')) {
        std::string text;
        if (!ReadString(line, at, line[at++], text))
            return false;
        // Quoting again gives one stored form: 'x' and "x" both become "x" in double quotes.
        value = Quote(text);
    } else {
        size_t start = at;
        while (at < line.size() && IsValueChar(line[at]))
            ++at;
        value = std::string(line.substr(start, at - start));
        if (value.empty())
            return false;
    }
    SkipBlanks(line, at);
    if (at >= line.size() || line[at++] != ')')
        return false;
    SkipBlanks(line, at);
    if (at < line.size() && line[at] == ';')
        ++at;
    SkipBlanks(line, at);
    // Anything after the call (more code on the line) makes the line not a plain setting.
    if (at != line.size() && line.substr(at, 2) != "//")
        return false;
    // Reached once the whole line has been accepted, so a rejected line changes nothing. A
    // repeated name takes the later value.
    values[name] = value;
    return true;
}

size_t CNavPrefs::Parse(std::string_view text) {
    size_t read = 0;
    while (!text.empty()) {
        size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // Overlong lines are skipped, not cut. The result counts accepted lines, so a name set
        // twice counts twice.
        if (line.size() <= kMaxLine && ParseLine(line))
            ++read;
        if (end == std::string_view::npos)
            break;
        text.remove_prefix(end + 1);
    }
    return read;
}

std::string CNavPrefs::Serialize() const {
    std::string out = "// Navigator user preferences. Written by the browser.\n";
    for (const auto& [name, value] : values)
        out += "user_pref(" + Quote(name) + ", " + value + ");\n";
    return out;
}

std::string CNavPrefs::Get(const std::string& name) const {
    auto found = values.find(name);
    // A string setting comes back with its quotes. An absent name gives "", which no stored value
    // equals, as even an empty string is held as two quotes.
    return found == values.end() ? std::string() : found->second;
}

bool CNavPrefs::GetBool(const std::string& name, bool fallback) const {
    // The quoted string "true" is not a boolean here: its quotes make both comparisons fail and
    // the fallback is returned.
    std::string value = Get(name);
    if (platform::EqualsNoCase(value, "true"))
        return true;
    if (platform::EqualsNoCase(value, "false"))
        return false;
    return fallback;
}

bool CNavPrefs::Load(const std::string& path) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return false;
    std::string text;
    char chunk[65536];
    ssize_t got = 0;
    // Reading stops once the text has passed kMaxFile, and the test below then refuses the file
    // before any of it is parsed.
    while ((got = read(fd, chunk, sizeof chunk)) > 0 && text.size() <= kMaxFile)
        text.append(chunk, static_cast<size_t>(got));
    close(fd);
    if (got < 0 || text.size() > kMaxFile)
        return false;
    // Settings are merged into those already held; nothing is cleared first. A file without a
    // single valid line still loads successfully.
    Parse(text);
    return true;
}

bool CNavPrefs::Save(const std::string& path) const {
    std::string temp = path + ".new";
    // A leftover from an interrupted save would make the O_EXCL open fail.
    unlink(temp.c_str());
    int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    std::string text = Serialize();
    bool ok = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    // The data is flushed before the rename, so that the new name does not point to unwritten
    // content after a crash. Until then the old file stays in place.
    ok = fsync(fd) == 0 && ok;
    close(fd);
    if (!ok || rename(temp.c_str(), path.c_str()) != 0) {
        unlink(temp.c_str());
        return false;
    }
    return true;
}
