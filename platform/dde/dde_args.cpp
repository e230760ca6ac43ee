/*
 * Turns lists of typed values into comma-separated text and back, with a format of comma-separated
 * codes saying how each position is written and read. Encode writes the text; the CArgs
 * constructor splits it again with SplitFields and converts field by field. EncodeReply and
 * DecodeReply sit on top of these and switch to little-endian bytes when the whole format is a
 * single number or boolean code. Nothing here fails outright: missing or unfitting input becomes
 * 0, false or empty text.
 */
#include "platform/dde/dde_args.h"

#include "platform/base/text.h"

#include <cstdlib>

namespace dde_args {

namespace {

// The views point into the format's characters, so those must outlive the result. "DW,QCS" gives
// two codes, an empty format none, and a trailing comma adds no empty code, because the loop ends
// once nothing is left.
std::vector<std::string_view> Codes(std::string_view format) {
    std::vector<std::string_view> codes;
    while (!format.empty()) {
        size_t comma = format.find(',');
        codes.push_back(format.substr(0, comma));
        if (comma == std::string_view::npos)
            break;
        format.remove_prefix(comma + 1);
    }
    return codes;
}

std::string Quote(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '"')
            out += '\\';
        out += c;
    }
    return out + '"';
}

/// A quoted field without its quotes and with the backslashes before quotes dropped.
std::string Unquote(std::string_view field) {
    if (field.empty() || field.front() != '"')
        return std::string(field);
    field.remove_prefix(1);
    if (!field.empty() && field.back() == '"')
        field.remove_suffix(1);
    std::string out;
    for (size_t i = 0; i < field.size(); ++i) {
        // Drops the backslash and lets the next pass add the quote itself. A backslash before
        // another character stays in the text.
        if (field[i] == '\\' && i + 1 < field.size() && field[i + 1] == '"')
            continue;
        out += field[i];
    }
    return out;
}

uint32_t ParseNumber(const std::string& field) {
    // As "%lu" reads: leading blanks, an optional sign, decimal digits; anything else is 0.
    const char* text = field.c_str();
    char* end = nullptr;
    unsigned long long v = std::strtoull(text, &end, 10);
    // With no digits read, end stays at the start and the result is 0. Otherwise the low 32 bits
    // are kept: "12x" gives 12, "-1" gives 4294967295 and "4294967296" gives 0.
    return end == text ? 0 : static_cast<uint32_t>(v);
}

template <class T> T Get(const Value& v, T fallback) {
    const T* held = std::get_if<T>(&v);
    return held ? *held : fallback;
}

} // namespace

std::string Encode(std::string_view format, const std::vector<Value>& values) {
    std::string out;
    std::vector<std::string_view> codes = Codes(format);
    for (size_t i = 0; i < codes.size(); ++i) {
        // A default Value holds the number 0, so a missing value comes out as 0, FALSE or empty
        // text depending on its code. Format "DW,QCS,BL" with just the number 7 gives 7,"",FALSE.
        Value v = i < values.size() ? values[i] : Value{};
        std::string field;
        if (codes[i] == "DW")
            field = std::to_string(Get<uint32_t>(v, 0));
        else if (codes[i] == "BL")
            field = Get<bool>(v, false) ? "TRUE" : "FALSE";
        else if (codes[i] == "QCS")
            field = Quote(Get<std::string>(v, {}));
        else
            field = Get<std::string>(v, {});
        if (i > 0)
            out += ',';
        out += field;
    }
    return out;
}

std::vector<std::string> SplitFields(std::string_view text) {
    std::vector<std::string> fields;
    size_t i = 0;
    // The "<=" allows one more pass at the very end, so "a," gives "a" and "", and an empty text
    // gives one empty field.
    while (i <= text.size()) {
        size_t start = i;
        if (i < text.size() && text[i] == '"') {
            ++i;
            // Steps over a backslash and its quote together, so that an inner quote does not end
            // the field. Commas met here are skipped too, which lets quoted text contain them.
            // Without a closing quote the field runs to the end of the text.
            while (i < text.size() && text[i] != '"')
                i += (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == '"') ? 2 : 1;
            if (i < text.size())
                ++i; // the closing quote
        }
        size_t comma = text.find(',', i);
        size_t end = comma == std::string_view::npos ? text.size() : comma;
        fields.emplace_back(text.substr(start, end - start));
        if (comma == std::string_view::npos)
            break;
        i = comma + 1;
    }
    return fields;
}

CArgs::CArgs(std::string_view format, std::string_view text) {
    std::vector<std::string> fields = SplitFields(text);
    std::vector<std::string_view> codes = Codes(format);
    // Walks the codes, not the fields, so surplus fields are dropped and Count matches the format.
    for (size_t i = 0; i < codes.size(); ++i) {
        const std::string field = i < fields.size() ? fields[i] : std::string();
        if (codes[i] == "DW")
            values.emplace_back(ParseNumber(field));
        else if (codes[i] == "BL")
            values.emplace_back(platform::EqualsNoCase(field, "TRUE"));
        else if (codes[i] == "QCS")
            values.emplace_back(Unquote(field));
        else
            values.emplace_back(field);
    }
}

uint32_t CArgs::Number(size_t n) const {
    return n < values.size() ? Get<uint32_t>(values[n], 0) : 0;
}

// The reference points into this object, or to a shared empty string when the index is out of
// range or the value is not text.
const std::string& CArgs::Text(size_t n) const {
    static const std::string none;
    const std::string* held = n < values.size() ? std::get_if<std::string>(&values[n]) : nullptr;
    return held ? *held : none;
}

bool CArgs::Flag(size_t n) const {
    return n < values.size() && Get<bool>(values[n], false);
}

std::string EncodeReply(std::string_view format, const std::vector<Value>& values) {
    Value v = values.empty() ? Value{} : values[0];
    if (format == "DW") {
        uint32_t n = Get<uint32_t>(v, 0);
        // Lowest byte first: 0x01020304 is sent as 04 03 02 01.
        return {static_cast<char>(n), static_cast<char>(n >> 8), static_cast<char>(n >> 16),
                static_cast<char>(n >> 24)};
    }
    if (format == "BL")
        return {static_cast<char>(Get<bool>(v, false) ? 1 : 0), '\0'};
    std::string text = Encode(format, values);
    text += '\0';
    return text;
}

CArgs DecodeReply(std::string_view format, std::string_view data) {
    if (format == "DW") {
        uint32_t n = 0;
        // The cast through unsigned char stops a byte of 0x80 or more from being sign-extended
        // over the higher bytes.
        for (size_t i = 0; i < 4 && i < data.size(); ++i)
            n |= static_cast<uint32_t>(static_cast<unsigned char>(data[i])) << (8 * i);
        return CArgs("DW", std::to_string(data.size() >= 4 ? n : 0));
    }
    if (format == "BL") {
        bool on = data.size() >= 2 && (data[0] != 0 || data[1] != 0);
        return CArgs("BL", on ? "TRUE" : "FALSE");
    }
    // Text ends at the first zero byte; with none, find returns npos and substr takes the whole
    // data.
    size_t zero = data.find('\0');
    return CArgs(format, data.substr(0, zero));
}

} // namespace dde_args
