#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iosfwd>
#include <string>
#include <string_view>

/// A text kept in one pointer: nothing at all while it is empty, else one block with its
/// length and its bytes. For the texts that each of the prefetcher's many URLs holds (its
/// own text, and its title, which most leave empty); a std::string takes four times the room.
class CCompactText {
  public:
    CCompactText() = default;
    CCompactText(std::string_view text) { Assign(text); }
    CCompactText(const CCompactText& other) { Assign(other.View()); }
    CCompactText& operator=(const CCompactText& other);
    CCompactText& operator=(std::string_view text);
    ~CCompactText() { delete[] block; }

    bool empty() const { return block == nullptr; }
    size_t size() const {
        Length length = 0;
        if (block)
            std::memcpy(&length, block, sizeof length);
        return length;
    }
    /// The text with a terminating zero; "" when empty.
    const char* c_str() const { return block ? block + sizeof(Length) : ""; }
    const char* data() const { return c_str(); }
    std::string_view View() const { return {c_str(), size()}; }
    operator std::string_view() const { return View(); }
    operator std::string() const { return std::string(View()); }

    friend bool operator==(const CCompactText& text, std::string_view other) {
        return text.View() == other;
    }

  private:
    using Length = uint32_t;

    void Assign(std::string_view text);

    char* block = nullptr; ///< the length (32 bits), then the bytes and a zero
};

std::ostream& operator<<(std::ostream& out, const CCompactText& text);
