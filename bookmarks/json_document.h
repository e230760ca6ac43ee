#pragma once

#include <string>
#include <string_view>
#include <vector>

/// A JSON document held whole, with its members in the order they were written, so that a
/// browser's file can be read, changed in a few places and written again with everything
/// else it holds left as it was. Numbers keep their text.
struct CJsonDocument {
    enum class Kind { Null, False, True, Number, String, Array, Object };

    /// Nesting deeper than this is refused.
    static constexpr int kMaxDepth = 512;

    struct Member;

    Kind kind = Kind::Null;
    std::string text; ///< a string's value (UTF-8) or a number's text
    std::vector<CJsonDocument> items;
    std::vector<Member> members;

    static CJsonDocument String(std::string value);
    static CJsonDocument Object();
    static CJsonDocument Array();

    bool IsObject() const { return kind == Kind::Object; }
    bool IsArray() const { return kind == Kind::Array; }
    bool IsString() const { return kind == Kind::String; }
    /// The member of that name; null when none (or this is no object).
    const CJsonDocument* Find(std::string_view name) const;
    CJsonDocument* Find(std::string_view name);
    /// A string member's value; empty when it is missing or no string.
    std::string Text(std::string_view name) const;
    /// Sets the member (added at the end when missing).
    CJsonDocument& Set(const std::string& name, CJsonDocument value);

    /// False with `error` for text that is not exactly one JSON value.
    bool Parse(std::string_view input, std::string& error);
    /// The document with an indentation of three spaces per level.
    std::string Write() const;

  private:
    static CJsonDocument MakeKind(Kind kind);
};

/// One member of an object: its name and its value.
struct CJsonDocument::Member {
    std::string first;
    CJsonDocument second;
};
