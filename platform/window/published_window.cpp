/*
 * Turns the published record of a window into text and back. Format writes the fields in a fixed
 * order and Parse accepts them in that order alone, filling a separate object first, so a failed
 * parse leaves the target unchanged.
 */
#include "platform/window/published_window.h"

#include <charconv>
#include <string_view>

namespace platform {
namespace {

// The newline belongs to the match, so a first line ending in "12" is not taken for version 1.
constexpr std::string_view kMagic = "tarnwick-window 1\n";

// Reads "<key> <decimal>\n" at the front of `text` and moves past it.
template <typename Number>
bool ReadField(std::string_view& text, std::string_view key, Number& value) {
    // The size test guards the index after it. For key "pid" and text "pid 1234\n", four
    // characters are removed, the newline is found at 4, and the view ends up just past it.
    if (text.substr(0, key.size()) != key || text.size() <= key.size() || text[key.size()] != ' ')
        return false;
    text.remove_prefix(key.size() + 1);
    size_t end = text.find('\n');
    if (end == std::string_view::npos || end == 0)
        return false;
    auto [stop, error] = std::from_chars(text.data(), text.data() + end, value);
    // The number must reach right up to the newline: "12x" stops early and is refused, and a value
    // too large for the type sets `error`.
    if (error != std::errc() || stop != text.data() + end)
        return false;
    text.remove_prefix(end + 1);
    return true;
}

} // namespace

std::string PublishedWindow::Format() const {
    std::string text(kMagic);
    text += "pid " + std::to_string(pid) + "\n";
    text += "start " + std::to_string(startTime) + "\n";
    text += "parent " + std::to_string(parent) + "\n";
    text += std::string("visible ") + (visible ? "1" : "0") + "\n";
    text += "title " + title;
    return text;
}

bool PublishedWindow::Parse(const std::string& input) {
    std::string_view text(input);
    if (text.substr(0, kMagic.size()) != kMagic)
        return false;
    text.remove_prefix(kMagic.size());
    PublishedWindow parsed;
    int shown = 0;
    // Evaluated left to right, each call moving `text` on, so the order of these tests is the
    // order of the lines in the file.
    if (!ReadField(text, "pid", parsed.pid) || parsed.pid <= 0 ||
        !ReadField(text, "start", parsed.startTime) || !ReadField(text, "parent", parsed.parent) ||
        !ReadField(text, "visible", shown) || (shown != 0 && shown != 1))
        return false;
    constexpr std::string_view kTitle = "title ";
    if (text.substr(0, kTitle.size()) != kTitle)
        return false;
    text.remove_prefix(kTitle.size());
    parsed.visible = shown == 1;
    parsed.title = std::string(text);
    *this = std::move(parsed);
    return true;
}

} // namespace platform
