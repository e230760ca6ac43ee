// Reads arbitrary bytes as a web page the browser stand-in shows: every reference it finds
// must be an absolute HTTP(S) URL without a fragment.
#include "peers/ie/page_loader.h"

#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string html(reinterpret_cast<const char*>(data), size);
    CPageRefs refs = ExtractPageRefs(html, "http://site.test/dir/page.html");
    for (const auto* list : {&refs.links, &refs.images, &refs.frames}) {
        for (const std::string& url : *list) {
            if (url.find('#') != std::string::npos || url.compare(0, 4, "http") != 0)
                std::abort();
        }
    }
    return 0;
}
