// Decodes arbitrary argument texts against every format Netscape's verbs use, and checks
// that texts encoded from the decoded values decode to the same values.
#include "platform/dde/dde_args.h"

#include <cstdlib>
#include <string>

namespace {

constexpr const char* kFormats[] = {"QCS",
                                    "QCS,QCS",
                                    "QCS,QCS,DW,QCS",
                                    "DW,DW",
                                    "QCS,QCS,QCS,DW",
                                    "DW,DW,DW,DW,DW,DW",
                                    "QCS,QCS,DW,DW,QCS,QCS,CS",
                                    "DW,QCS",
                                    "DW,QCS,DW",
                                    "QCS,DW,DW",
                                    "BL",
                                    "DW"};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    for (const char* format : kFormats) {
        dde_args::CArgs args(format, text);
        dde_args::DecodeReply(format, text);
        if (std::string(format) != "QCS,QCS")
            continue;
        // Quoted texts survive a round trip, except texts with a backslash: the format escapes
        // quotes only, so a backslash before a closing quote cannot be told from an escape.
        if (args.Text(0).find('\\') != std::string::npos ||
            args.Text(1).find('\\') != std::string::npos)
            continue;
        std::string again = dde_args::Encode(format, {args.Text(0), args.Text(1)});
        dde_args::CArgs back(format, again);
        if (back.Text(0) != args.Text(0) || back.Text(1) != args.Text(1))
            std::abort();
    }
    return 0;
}
