// The Download Page Wizard's reading of a fetched page: the first line is the page's URL,
// the rest the page. Links are collected, grouped by extension and given file names; every
// name must stay a plain name in its directory.
#include "download/wizard/dm_wiz_loader.h"
#include "download/wizard/dm_wiz_namer.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    const size_t line = input.find('\n');
    std::string base = input.substr(0, line);
    if (base.rfind("http", 0) != 0)
        base = "http://example.org/dir/";
    CDmWizItems items;
    CollectTextLinks(line == std::string::npos ? std::string() : input.substr(line + 1), base,
                     items, 1000);
    CDmWizNamer namer;
    for (const CDmWizItem& item : items) {
        WizExtensionOfUrl(item.URL);
        for (bool titles : {false, true}) {
            const std::string name = namer.Assign(item, titles);
            if (name.empty() || name == "." || name == ".." ||
                name.find('/') != std::string::npos || name.size() > 255)
                std::abort();
        }
    }
    return 0;
}
