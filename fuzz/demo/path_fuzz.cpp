// Reads arbitrary text as a browsing path; a path that was read must be written as steps and
// read back the same.
#include "tools/demo/browsing_path.h"

#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CBrowsingPath path;
    if (!path.Parse(std::string_view(reinterpret_cast<const char*>(data), size), "fuzz")) {
        if (path.GetError().empty() || !path.Steps().empty())
            std::abort();
        return 0;
    }
    std::string text;
    for (const CPathStep& step : path.Steps()) {
        if (step.path.empty() || step.path.size() > CBrowsingPath::kMaxPath)
            std::abort();
        text += step.Text() + "\n";
    }
    CBrowsingPath back;
    if (!back.Parse(text, "back") || back.Steps().size() != path.Steps().size())
        std::abort();
    for (size_t i = 0; i < back.Steps().size(); ++i) {
        if (back.Steps()[i].click != path.Steps()[i].click ||
            back.Steps()[i].path != path.Steps()[i].path)
            std::abort();
    }
    return 0;
}
