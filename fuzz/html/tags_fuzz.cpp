// Feeds any page to the tag reader and checks what each tag may hold.
#include "prefetch/html/html_tag_parser.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CHtmlTagParser parser;
    parser.OpenText(std::string(reinterpret_cast<const char*>(data), size));
    size_t count = 0;
    while (const CHtmlTag* tag = parser.NextTag()) {
        // Three bytes may give at most three tags; more would mean the reader yields tags without
        // moving forward.
        if (tag->GetName().empty() || ++count > size)
            std::abort();
        // A negative index skips the name comparison; any other must lie below kTagCount and map
        // back to this tag's name.
        if (tag->GetIndex() >= CHtmlTag::kTagCount ||
            (tag->GetIndex() >= 0 && CHtmlTag::TagName(tag->GetIndex()) != tag->GetName()))
            std::abort();
        for (const auto& [name, value] : tag->GetAttributes()) {
            if (name.empty() || tag->GetAttribute(name) != value)
                std::abort();
        }
    }
    return 0;
}
