// Decodes arbitrary bytes as the arguments of a dispatch call from another process, the way
// the receiving process reads them: a count, then that many variants. What decodes must
// encode to bytes that decode to the same again.
#include "platform/com/com_runtime.h"

#include <cstdlib>
#include <deque>
#include <vector>

using namespace platform;

namespace {

void Clear(std::vector<VARIANT>& args, std::deque<VARIANT>& storage) {
    for (VARIANT& v : args)
        VariantClear(&v);
    for (VARIANT& v : storage)
        VariantClear(&v);
}

/// Reads up to 64 variants; false when the input is not a whole argument list.
bool ReadArgs(std::string_view data, std::vector<VARIANT>& args, std::deque<VARIANT>& storage) {
    CWireReader in(data);
    uint32_t count = in.U32();
    if (!in.Ok() || count > 64)
        return false;
    args.resize(count);
    for (VARIANT& v : args) {
        if (!comrt::ReadVariant(in, v, storage))
            return false;
    }
    return in.AtEnd();
}

bool HasObject(const VARIANT& v) {
    return v.vt == VT_DISPATCH || v.vt == VT_UNKNOWN ||
           (v.vt == (VT_BYREF | VT_VARIANT) && HasObject(*v.pvarVal));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<VARIANT> args;
    std::deque<VARIANT> storage;
    bool whole =
        ReadArgs(std::string_view(reinterpret_cast<const char*>(data), size), args, storage);
    bool objects = false;
    for (const VARIANT& v : args)
        objects = objects || HasObject(v);
    if (whole && !objects) {
        CWireWriter out;
        out.U32(static_cast<uint32_t>(args.size()));
        for (const VARIANT& v : args) {
            if (!comrt::WriteVariant(out, v, comrt::Self()))
                std::abort();
        }
        std::vector<VARIANT> again;
        std::deque<VARIANT> againStorage;
        if (!ReadArgs(out.Data(), again, againStorage) ||
            std::string_view(reinterpret_cast<const char*>(data), size) != out.Data())
            std::abort();
        Clear(again, againStorage);
    }
    Clear(args, storage);
    return 0;
}
