/*
 * Turns the text of a path file into a list of steps, or refuses it as a whole with one error.
 * Load reads the file and checks its size, then hands the text to Parse, which drops the steps of
 * an earlier parse and goes through the lines. The first bad line ends the work through Fail,
 * which empties the list, so a refused text leaves no partial path behind.
 */
#include "tools/demo/browsing_path.h"

#include <fstream>
#include <sstream>

namespace {

constexpr size_t kMaxFileBytes = 1 << 20;

std::string_view Trim(std::string_view text) {
    // The carriage return counts as a blank, so files with Windows line ends parse the same.
    const char* blanks = " \t\r";
    size_t first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

} // namespace

bool CBrowsingPath::Load(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        error = "cannot read the path file " + file;
        return false;
    }
    std::ostringstream text;
    text << in.rdbuf();
    if (text.str().size() > kMaxFileBytes) {
        error = "the path file " + file + " is larger than a path can be";
        return false;
    }
    return Parse(text.str(), file);
}

bool CBrowsingPath::Parse(std::string_view text, const std::string& name) {
    steps.clear();
    error.clear();
    size_t number = 0;
    while (!text.empty()) {
        // Without a line end, `end` is npos: the rest of the text is the last line, and the loop
        // stops after it.
        size_t end = text.find('\n');
        std::string_view line = Trim(text.substr(0, end));
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        // Counted before blank and comment lines are skipped, so errors give the line as an editor
        // shows it.
        ++number;
        if (line.empty() || line[0] == '#')
            continue;
        // "open  docs/a.html" splits at 4 into "open" and, once trimmed, "docs/a.html".
        size_t space = line.find_first_of(" \t");
        std::string_view command = line.substr(0, space);
        std::string_view path =
            space == std::string_view::npos ? std::string_view() : Trim(line.substr(space));
        if (command != "open" && command != "click")
            return Fail(name, number, "expected \"open PATH\" or \"click PATH\"");
        if (path.empty())
            return Fail(name, number, std::string(command) + " needs a path");
        if (path.size() > kMaxPath)
            return Fail(name, number, "the path is too long");
        if (path.find_first_of(" \t") != std::string_view::npos || path[0] == '/' ||
            path.find("://") != std::string_view::npos)
            return Fail(name, number, "a path is one word, relative to the site's root");
        // A click needs a page already shown, so the first step has to be an open.
        if (steps.empty() && command == "click")
            return Fail(name, number, "a path starts with \"open PATH\"");
        steps.push_back({command == "click", std::string(path)});
    }
    // A text of only blank lines and comments gets here with no steps and is refused without a
    // line number.
    if (!steps.empty())
        return true;
    error = name + ": the path has no steps";
    return false;
}

bool CBrowsingPath::Fail(const std::string& name, size_t line, const std::string& text) {
    steps.clear();
    error = name + ":" + std::to_string(line) + ": " + text;
    return false;
}
