#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

/// A JSON value as the browser's native messaging carries it: parsed strictly (one value,
/// nothing after it, UTF-8 text, nesting at most kMaxDepth deep, bounded objects and
/// arrays) and written compactly.
class CJsonValue {
  public:
    enum class Type { Null, Bool, Number, String, Array, Object };
    using Member = std::pair<std::string, CJsonValue>;

    static constexpr int kMaxDepth = 16;
    /// Members of one object (no name twice) and items of one array, at most.
    static constexpr size_t kMaxMembers = 64;
    static constexpr size_t kMaxItems = 4096;

    CJsonValue() = default;
    static CJsonValue Bool(bool value);
    static CJsonValue Number(double value);
    static CJsonValue String(std::string value);
    static CJsonValue Array();
    static CJsonValue Object();

    /// False (the value left null) for text that is not exactly one JSON value.
    bool Parse(std::string_view text);
    std::string Serialize() const;

    Type GetType() const { return type; }
    bool IsObject() const { return type == Type::Object; }
    bool IsArray() const { return type == Type::Array; }

    /// The member of an object with that name; null when absent or not an object.
    const CJsonValue* Find(std::string_view name) const;
    /// Typed reads of a member; false when it is absent or of another type.
    bool GetString(std::string_view name, std::string& out) const;
    bool GetBool(std::string_view name, bool& out) const;
    /// A whole number in the range of int64 (JavaScript's safe integers included).
    bool GetInteger(std::string_view name, int64_t& out) const;

    /// Adds or replaces a member of an object.
    CJsonValue& Set(std::string name, CJsonValue value);
    void Append(CJsonValue value) { items.push_back(std::move(value)); }

    bool boolValue = false;
    double number = 0;
    std::string text;
    std::vector<CJsonValue> items;
    std::vector<Member> members;

  private:
    Type type = Type::Null;
};
