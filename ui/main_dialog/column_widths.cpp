/*
 * Turns column widths into comma-separated text and back. Damaged text is no error: the widths
 * before the first bad one are kept, so "120,80,x" gives 120 and 80.
 */
#include "ui/main_dialog/column_widths.h"

#include <cctype>
#include <climits>

std::string FormatColumnWidths(const std::vector<int>& widths) {
    std::string text;
    for (int width : widths)
        text += std::to_string(width) + ",";
    return text;
}

std::vector<int> ParseColumnWidths(const std::string& text) {
    std::vector<int> widths;
    size_t at = 0;
    while (at < text.size()) {
        size_t digitsEnd = at;
        if (digitsEnd < text.size() && text[digitsEnd] == '-')
            break; // negative: the list ends
        long long value = 0;
        while (digitsEnd < text.size() &&
               std::isdigit(static_cast<unsigned char>(text[digitsEnd]))) {
            value = value * 10 + (text[digitsEnd] - '0');
            // Checked after every digit, so value cannot overflow however long the number is.
            if (value > INT_MAX)
                return widths; // no column is that wide: the rest is damaged
            ++digitsEnd;
        }
        if (digitsEnd == at || value <= 0)
            break;
        widths.push_back(static_cast<int>(value));
        // The separator may be any character. After a last number without one, this passes the end
        // and the loop stops.
        at = digitsEnd + 1; // one separator character
    }
    return widths;
}
