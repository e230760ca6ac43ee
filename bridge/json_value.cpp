#include "bridge/json_value.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

/// A recursive-descent reader over the whole text.
class JsonReader {
  public:
    explicit JsonReader(std::string_view text) : text(text) {}

    bool ReadDocument(CJsonValue& value) {
        SkipSpace();
        if (!ReadValue(value, 0))
            return false;
        SkipSpace();
        return pos == text.size();
    }

  private:
    void SkipSpace() {
        while (pos < text.size() &&
               (text[pos] == ' ' || text[pos] == '\t' || text[pos] == '\n' || text[pos] == '\r'))
            ++pos;
    }

    bool Literal(std::string_view word) {
        if (text.substr(pos, word.size()) != word)
            return false;
        pos += word.size();
        return true;
    }

    bool ReadValue(CJsonValue& value, int depth) {
        if (pos >= text.size() || depth > CJsonValue::kMaxDepth)
            return false;
        char c = text[pos];
        if (c == '{')
            return ReadObject(value, depth);
        if (c == '[')
            return ReadArray(value, depth);
        if (c == '"') {
            value = CJsonValue::String({});
            return ReadString(value.text);
        }
        if (c == 't' && Literal("true")) {
            value = CJsonValue::Bool(true);
            return true;
        }
        if (c == 'f' && Literal("false")) {
            value = CJsonValue::Bool(false);
            return true;
        }
        if (c == 'n' && Literal("null")) {
            value = CJsonValue();
            return true;
        }
        return ReadNumber(value);
    }

    bool ReadObject(CJsonValue& value, int depth) {
        value = CJsonValue::Object();
        ++pos;
        SkipSpace();
        if (pos < text.size() && text[pos] == '}') {
            ++pos;
            return true;
        }
        for (;;) {
            SkipSpace();
            std::string name;
            if (pos >= text.size() || text[pos] != '"' || !ReadString(name))
                return false;
            SkipSpace();
            if (pos >= text.size() || text[pos++] != ':')
                return false;
            SkipSpace();
            CJsonValue member;
            if (!ReadValue(member, depth + 1))
                return false;
            // Messages have a handful of members; a name given twice could say two things.
            if (value.members.size() >= CJsonValue::kMaxMembers || value.Find(name))
                return false;
            value.members.emplace_back(std::move(name), std::move(member));
            SkipSpace();
            if (pos >= text.size())
                return false;
            char c = text[pos++];
            if (c == '}')
                return true;
            if (c != ',')
                return false;
        }
    }

    bool ReadArray(CJsonValue& value, int depth) {
        value = CJsonValue::Array();
        ++pos;
        SkipSpace();
        if (pos < text.size() && text[pos] == ']') {
            ++pos;
            return true;
        }
        for (;;) {
            SkipSpace();
            CJsonValue item;
            if (!ReadValue(item, depth + 1))
                return false;
            if (value.items.size() >= CJsonValue::kMaxItems)
                return false;
            value.Append(std::move(item));
            SkipSpace();
            if (pos >= text.size())
                return false;
            char c = text[pos++];
            if (c == ']')
                return true;
            if (c != ',')
                return false;
        }
    }

    bool ReadNumber(CJsonValue& value) {
        size_t start = pos;
        if (pos < text.size() && text[pos] == '-')
            ++pos;
        if (pos >= text.size() || !IsDigit(text[pos]))
            return false;
        if (text[pos] == '0')
            ++pos;
        else
            SkipDigits();
        if (pos < text.size() && text[pos] == '.') {
            ++pos;
            if (!SkipDigits())
                return false;
        }
        if (pos < text.size() && (text[pos] == 'e' || text[pos] == 'E')) {
            ++pos;
            if (pos < text.size() && (text[pos] == '+' || text[pos] == '-'))
                ++pos;
            if (!SkipDigits())
                return false;
        }
        // from_chars reads the same form whatever the process's locale.
        double number = 0;
        auto [end, error] = std::from_chars(text.data() + start, text.data() + pos, number);
        if (error != std::errc() || end != text.data() + pos || !std::isfinite(number))
            return false;
        value = CJsonValue::Number(number);
        return true;
    }

    static bool IsDigit(char c) { return c >= '0' && c <= '9'; }

    bool SkipDigits() {
        size_t start = pos;
        while (pos < text.size() && IsDigit(text[pos]))
            ++pos;
        return pos > start;
    }

    bool ReadHex4(uint32_t& code) {
        if (text.size() - pos < 4)
            return false;
        code = 0;
        for (int i = 0; i < 4; ++i) {
            char c = text[pos++];
            int digit = IsDigit(c)               ? c - '0'
                        : (c >= 'a' && c <= 'f') ? c - 'a' + 10
                        : (c >= 'A' && c <= 'F') ? c - 'A' + 10
                                                 : -1;
            if (digit < 0)
                return false;
            code = code * 16 + static_cast<uint32_t>(digit);
        }
        return true;
    }

    static void AppendUtf8(std::string& out, uint32_t code) {
        if (code < 0x80) {
            out += static_cast<char>(code);
        } else if (code < 0x800) {
            out += static_cast<char>(0xC0 | (code >> 6));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
            out += static_cast<char>(0xE0 | (code >> 12));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (code >> 18));
            out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        }
    }

    bool ReadEscape(std::string& out) {
        if (pos >= text.size())
            return false;
        char c = text[pos++];
        switch (c) {
        case '"':
            out += '"';
            return true;
        case '\\':
            out += '\\';
            return true;
        case '/':
            out += '/';
            return true;
        case 'b':
            out += '\b';
            return true;
        case 'f':
            out += '\f';
            return true;
        case 'n':
            out += '\n';
            return true;
        case 'r':
            out += '\r';
            return true;
        case 't':
            out += '\t';
            return true;
        case 'u':
            break;
        default:
            return false;
        }
        uint32_t code = 0;
        if (!ReadHex4(code))
            return false;
        if (code >= 0xDC00 && code <= 0xDFFF)
            return false;
        if (code >= 0xD800 && code <= 0xDBFF) {
            uint32_t low = 0;
            if (!Literal("\\u") || !ReadHex4(low) || low < 0xDC00 || low > 0xDFFF)
                return false;
            code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
        }
        AppendUtf8(out, code);
        return true;
    }

    /// One UTF-8 sequence copied as it stands; false for a malformed one.
    bool CopyUtf8(std::string& out) {
        auto byte = [this](size_t i) { return static_cast<unsigned char>(text[i]); };
        unsigned char lead = byte(pos);
        size_t length = lead < 0x80         ? 1
                        : (lead >> 5) == 6  ? 2
                        : (lead >> 4) == 14 ? 3
                        : (lead >> 3) == 30 ? 4
                                            : 0;
        if (length == 0 || text.size() - pos < length)
            return false;
        uint32_t code = length == 1 ? lead : lead & (0x7F >> length);
        for (size_t i = 1; i < length; ++i) {
            if ((byte(pos + i) & 0xC0) != 0x80)
                return false;
            code = (code << 6) | (byte(pos + i) & 0x3F);
        }
        static const uint32_t kMinimum[5] = {0, 0, 0x80, 0x800, 0x10000};
        if (code < kMinimum[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return false;
        out.append(text.substr(pos, length));
        pos += length;
        return true;
    }

    bool ReadString(std::string& out) {
        ++pos; // the opening quote
        while (pos < text.size()) {
            char c = text[pos];
            if (c == '"') {
                ++pos;
                return true;
            }
            if (static_cast<unsigned char>(c) < 0x20)
                return false;
            if (c == '\\') {
                ++pos;
                if (!ReadEscape(out))
                    return false;
            } else if (!CopyUtf8(out)) {
                return false;
            }
        }
        return false;
    }

    std::string_view text;
    size_t pos = 0;
};

void WriteString(std::string& out, const std::string& text) {
    out += '"';
    for (char c : text) {
        unsigned char u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\t') {
            out += "\\t";
        } else if (u < 0x20) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", u);
            out += escape;
        } else {
            out += c;
        }
    }
    out += '"';
}

void Write(std::string& out, const CJsonValue& value) {
    switch (value.GetType()) {
    case CJsonValue::Type::Null:
        out += "null";
        break;
    case CJsonValue::Type::Bool:
        out += value.boolValue ? "true" : "false";
        break;
    case CJsonValue::Type::Number: {
        char digits[32];
        double n = value.number;
        std::to_chars_result written =
            n == std::floor(n) && std::fabs(n) < 9007199254740992.0
                ? std::to_chars(digits, digits + sizeof digits, static_cast<long long>(n))
                : std::to_chars(digits, digits + sizeof digits, n);
        out.append(digits, written.ptr);
        break;
    }
    case CJsonValue::Type::String:
        WriteString(out, value.text);
        break;
    case CJsonValue::Type::Array:
        out += '[';
        for (size_t i = 0; i < value.items.size(); ++i) {
            if (i)
                out += ',';
            Write(out, value.items[i]);
        }
        out += ']';
        break;
    case CJsonValue::Type::Object:
        out += '{';
        for (size_t i = 0; i < value.members.size(); ++i) {
            if (i)
                out += ',';
            WriteString(out, value.members[i].first);
            out += ':';
            Write(out, value.members[i].second);
        }
        out += '}';
        break;
    }
}

} // namespace

CJsonValue CJsonValue::Bool(bool value) {
    CJsonValue v;
    v.type = Type::Bool;
    v.boolValue = value;
    return v;
}

CJsonValue CJsonValue::Number(double value) {
    CJsonValue v;
    v.type = Type::Number;
    v.number = value;
    return v;
}

CJsonValue CJsonValue::String(std::string value) {
    CJsonValue v;
    v.type = Type::String;
    v.text = std::move(value);
    return v;
}

CJsonValue CJsonValue::Array() {
    CJsonValue v;
    v.type = Type::Array;
    return v;
}

CJsonValue CJsonValue::Object() {
    CJsonValue v;
    v.type = Type::Object;
    return v;
}

bool CJsonValue::Parse(std::string_view source) {
    CJsonValue value;
    JsonReader reader(source);
    if (!reader.ReadDocument(value)) {
        *this = CJsonValue();
        return false;
    }
    *this = std::move(value);
    return true;
}

std::string CJsonValue::Serialize() const {
    std::string out;
    Write(out, *this);
    return out;
}

const CJsonValue* CJsonValue::Find(std::string_view name) const {
    if (type != Type::Object)
        return nullptr;
    for (const auto& member : members) {
        if (member.first == name)
            return &member.second;
    }
    return nullptr;
}

bool CJsonValue::GetString(std::string_view name, std::string& out) const {
    const CJsonValue* member = Find(name);
    if (!member || member->type != Type::String)
        return false;
    out = member->text;
    return true;
}

bool CJsonValue::GetBool(std::string_view name, bool& out) const {
    const CJsonValue* member = Find(name);
    if (!member || member->type != Type::Bool)
        return false;
    out = member->boolValue;
    return true;
}

bool CJsonValue::GetInteger(std::string_view name, int64_t& out) const {
    const CJsonValue* member = Find(name);
    if (!member || member->type != Type::Number)
        return false;
    double n = member->number;
    if (n != std::floor(n) || std::fabs(n) > 9007199254740991.0)
        return false;
    out = static_cast<int64_t>(n);
    return true;
}

CJsonValue& CJsonValue::Set(std::string name, CJsonValue value) {
    for (auto& member : members) {
        if (member.first == name) {
            member.second = std::move(value);
            return *this;
        }
    }
    members.emplace_back(std::move(name), std::move(value));
    return *this;
}
