#include "bookmarks/json_document.h"

#include <cstdio>
#include <cstdlib>

namespace {

void AppendUtf8(std::string& out, uint32_t code) {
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

class Parser {
  public:
    explicit Parser(std::string_view input) : in(input) {}

    bool Document(CJsonDocument& out, std::string& error) {
        const bool ok = Value(out, 0) && (Spaces(), at == in.size());
        if (!ok)
            error = "not a JSON document (at byte " + std::to_string(at) + ")";
        return ok;
    }

  private:
    void Spaces() {
        while (at < in.size() &&
               (in[at] == ' ' || in[at] == '\t' || in[at] == '\r' || in[at] == '\n'))
            ++at;
    }

    bool Take(char c) {
        Spaces();
        if (at < in.size() && in[at] == c) {
            ++at;
            return true;
        }
        return false;
    }

    bool Word(std::string_view word) {
        if (in.substr(at, word.size()) != word)
            return false;
        at += word.size();
        return true;
    }

    bool Value(CJsonDocument& out, int depth) {
        if (depth > CJsonDocument::kMaxDepth)
            return false;
        Spaces();
        if (at >= in.size())
            return false;
        switch (in[at]) {
        case '{':
            return ObjectValue(out, depth);
        case '[':
            return ArrayValue(out, depth);
        case '"':
            out.kind = CJsonDocument::Kind::String;
            return StringValue(out.text);
        case 't':
            out.kind = CJsonDocument::Kind::True;
            return Word("true");
        case 'f':
            out.kind = CJsonDocument::Kind::False;
            return Word("false");
        case 'n':
            out.kind = CJsonDocument::Kind::Null;
            return Word("null");
        default:
            return NumberValue(out);
        }
    }

    bool ObjectValue(CJsonDocument& out, int depth) {
        out.kind = CJsonDocument::Kind::Object;
        ++at;
        if (Take('}'))
            return true;
        do {
            Spaces();
            std::string name;
            if (at >= in.size() || in[at] != '"' || !StringValue(name) || !Take(':'))
                return false;
            out.members.push_back({std::move(name), CJsonDocument()});
            if (!Value(out.members.back().second, depth + 1))
                return false;
        } while (Take(','));
        return Take('}');
    }

    bool ArrayValue(CJsonDocument& out, int depth) {
        out.kind = CJsonDocument::Kind::Array;
        ++at;
        if (Take(']'))
            return true;
        do {
            out.items.emplace_back();
            if (!Value(out.items.back(), depth + 1))
                return false;
        } while (Take(','));
        return Take(']');
    }

    bool NumberValue(CJsonDocument& out) {
        const size_t start = at;
        while (at < in.size() && std::string_view("+-.0123456789eE").find(in[at]) !=
                                     std::string_view::npos)
            ++at;
        if (at == start)
            return false;
        out.kind = CJsonDocument::Kind::Number;
        out.text.assign(in.substr(start, at - start));
        char* end = nullptr;
        std::strtod(out.text.c_str(), &end);
        return end != nullptr && *end == '\0';
    }

    bool Hex4(uint32_t& code) {
        if (at + 4 > in.size())
            return false;
        code = 0;
        for (int i = 0; i < 4; ++i) {
            const char c = in[at++];
            code <<= 4;
            if (c >= '0' && c <= '9')
                code |= static_cast<uint32_t>(c - '0');
            else if (c >= 'a' && c <= 'f')
                code |= static_cast<uint32_t>(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F')
                code |= static_cast<uint32_t>(c - 'A' + 10);
            else
                return false;
        }
        return true;
    }

    bool Escape(std::string& out) {
        if (at >= in.size())
            return false;
        const char c = in[at++];
        switch (c) {
        case '"':
        case '\\':
        case '/':
            out += c;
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
        if (!Hex4(code))
            return false;
        if (code >= 0xD800 && code <= 0xDBFF) {
            uint32_t low = 0;
            if (Word("\\u") && Hex4(low) && low >= 0xDC00 && low <= 0xDFFF)
                code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
            else
                code = 0xFFFD; // a lone half of a pair
        } else if (code >= 0xDC00 && code <= 0xDFFF) {
            code = 0xFFFD;
        }
        AppendUtf8(out, code);
        return true;
    }

    bool StringValue(std::string& out) {
        ++at; // the opening quote
        while (at < in.size()) {
            const char c = in[at++];
            if (c == '"')
                return true;
            if (c == '\\') {
                if (!Escape(out))
                    return false;
                continue;
            }
            if (static_cast<unsigned char>(c) < 0x20)
                return false;
            out += c;
        }
        return false;
    }

    std::string_view in;
    size_t at = 0;
};

void WriteString(std::string& out, const std::string& text) {
    out += '"';
    for (char c : text) {
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (static_cast<unsigned char>(c) < 0x20) {
                char escaped[8];
                std::snprintf(escaped, sizeof escaped, "\\u%04X", static_cast<unsigned>(c));
                out += escaped;
            } else {
                out += c;
            }
        }
    }
    out += '"';
}

void WriteValue(std::string& out, const CJsonDocument& value, int depth) {
    const std::string inner(static_cast<size_t>(depth + 1) * 3, ' ');
    const std::string outer(static_cast<size_t>(depth) * 3, ' ');
    switch (value.kind) {
    case CJsonDocument::Kind::Null:
        out += "null";
        return;
    case CJsonDocument::Kind::False:
        out += "false";
        return;
    case CJsonDocument::Kind::True:
        out += "true";
        return;
    case CJsonDocument::Kind::Number:
        out += value.text;
        return;
    case CJsonDocument::Kind::String:
        WriteString(out, value.text);
        return;
    case CJsonDocument::Kind::Array:
        out += '[';
        for (size_t i = 0; i < value.items.size(); ++i) {
            out += i == 0 ? "\n" : ",\n";
            out += inner;
            WriteValue(out, value.items[i], depth + 1);
        }
        out += value.items.empty() ? " ]" : "\n" + outer + "]";
        return;
    case CJsonDocument::Kind::Object:
        out += '{';
        for (size_t i = 0; i < value.members.size(); ++i) {
            out += i == 0 ? "\n" : ",\n";
            out += inner;
            WriteString(out, value.members[i].first);
            out += ": ";
            WriteValue(out, value.members[i].second, depth + 1);
        }
        out += value.members.empty() ? " }" : "\n" + outer + "}";
        return;
    }
}

} // namespace

CJsonDocument CJsonDocument::MakeKind(Kind kind) {
    CJsonDocument value;
    value.kind = kind;
    return value;
}

CJsonDocument CJsonDocument::Object() {
    return MakeKind(Kind::Object);
}

CJsonDocument CJsonDocument::Array() {
    return MakeKind(Kind::Array);
}

CJsonDocument CJsonDocument::String(std::string value) {
    CJsonDocument out = MakeKind(Kind::String);
    out.text = std::move(value);
    return out;
}

const CJsonDocument* CJsonDocument::Find(std::string_view name) const {
    for (const auto& [key, value] : members) {
        if (key == name)
            return &value;
    }
    return nullptr;
}

CJsonDocument* CJsonDocument::Find(std::string_view name) {
    return const_cast<CJsonDocument*>(static_cast<const CJsonDocument*>(this)->Find(name));
}

std::string CJsonDocument::Text(std::string_view name) const {
    const CJsonDocument* value = Find(name);
    return value != nullptr && value->IsString() ? value->text : std::string();
}

CJsonDocument& CJsonDocument::Set(const std::string& name, CJsonDocument value) {
    if (CJsonDocument* existing = Find(name)) {
        *existing = std::move(value);
        return *existing;
    }
    members.push_back({name, std::move(value)});
    return members.back().second;
}

bool CJsonDocument::Parse(std::string_view input, std::string& error) {
    *this = CJsonDocument();
    return Parser(input).Document(*this, error);
}

std::string CJsonDocument::Write() const {
    std::string out;
    WriteValue(out, *this, 0);
    out += '\n';
    return out;
}
