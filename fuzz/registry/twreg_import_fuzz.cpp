// Feeds arbitrary text to the twreg import parser; whatever it accepts must survive being
// written out and read again unchanged.
#include "tools/twreg_import.h"

#include <cstdint>
#include <cstdlib>
#include <string>

// Accepted text is rebuilt from the parsed keys, each as a bracketed line followed by its value
// lines, and a second parser reads the result. The two key lists are then compared position by
// position, so a change of order counts as a failure just as a lost value does. Rejected text ends
// the run with nothing to compare.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    twreg::CTwregImport parser;
    if (!parser.Parse(text))
        return 0;
    std::string again;
    for (const twreg::ImportKey& key : parser.Keys()) {
        again += "[" + twreg::EncodeKeyLine(twreg::FormatKeyName(key.key)) + "]\n";
        for (const auto& [name, value] : key.values)
            again += twreg::FormatValueLine(name, value) + "\n";
    }
    twreg::CTwregImport second;
    // Equal key counts are settled here because the loop below indexes both lists with the same i.
    if (!second.Parse(again) || second.Keys().size() != parser.Keys().size())
        std::abort();
    for (size_t i = 0; i < parser.Keys().size(); ++i) {
        const auto& a = parser.Keys()[i];
        const auto& b = second.Keys()[i];
        // The value counts must match before the inner loop may index b.values by v.
        if (a.key.root != b.key.root || a.key.path != b.key.path ||
            a.values.size() != b.values.size())
            std::abort();
        for (size_t v = 0; v < a.values.size(); ++v) {
            if (a.values[v].first != b.values[v].first ||
                a.values[v].second.type != b.values[v].second.type ||
                a.values[v].second.data != b.values[v].second.data)
                std::abort();
        }
    }
    return 0;
}
