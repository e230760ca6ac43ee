// Feeds arbitrary registry contents to the decoders of the program's value forms: texts,
// flags, numbers, reals, times, and string lists read from a key of arbitrary values.
//
// Input: the first byte picks what the rest is. 0: a time text. 1: one value (a type byte,
// then the data). Otherwise: a list key, as records of [name length][name][type][data
// length][data].
#include "app/lib_registry_codec.h"
#include "platform/base/error.h"
#include "platform/registry/registry.h"

#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace {

using platform::DWORD;

struct Value {
    DWORD type = 0;
    std::vector<uint8_t> data;
};

void FuzzTime(const std::string& text) {
    std::time_t time = 0;
    if (lib_registry::DecodeTime(text, time) != platform::ERROR_SUCCESS)
        return;
    // What was read must write back in a form that reads as the same time.
    std::string written;
    if (!lib_registry::EncodeTime(time, written))
        return;
    std::time_t again = 0;
    if (lib_registry::DecodeTime(written, again) != platform::ERROR_SUCCESS || again != time)
        std::abort();
}

void FuzzValue(DWORD type, const uint8_t* data, size_t size) {
    std::string text = "unchanged";
    DWORD error =
        lib_registry::DecodeText(type, data, size, text, lib_registry::kTextBufferSize);
    if (error != platform::ERROR_SUCCESS && text != "unchanged")
        std::abort();
    if (error == platform::ERROR_SUCCESS) {
        if (text.size() >= lib_registry::kTextBufferSize)
            std::abort();
        lib_registry::DecodeFlag(text);
        double real = 0;
        lib_registry::DecodeReal(text, real);
        FuzzTime(text);
    }
    uint32_t number = 0;
    lib_registry::DecodeNumber(type, data, size, number);
}

std::map<std::string, Value> ParseKey(const uint8_t* data, size_t size) {
    std::map<std::string, Value> values;
    size_t at = 0;
    while (at + 3 <= size) {
        size_t nameLength = data[at++];
        if (at + nameLength + 2 > size)
            break;
        std::string name(reinterpret_cast<const char*>(data + at), nameLength);
        at += nameLength;
        Value value;
        value.type = data[at++] % 8;
        size_t dataLength = data[at++];
        if (at + dataLength > size)
            dataLength = size - at;
        value.data.assign(data + at, data + at + dataLength);
        at += dataLength;
        values[name] = std::move(value);
    }
    return values;
}

void FuzzList(const uint8_t* data, size_t size) {
    std::map<std::string, Value> values = ParseKey(data, size);
    auto read = [&values](const std::string& name, size_t maxSize, DWORD& type,
                          std::vector<uint8_t>& bytes) -> DWORD {
        auto found = values.find(name);
        if (found == values.end())
            return platform::ERROR_FILE_NOT_FOUND;
        if (found->second.data.size() > maxSize)
            return platform::ERROR_MORE_DATA;
        type = found->second.type;
        bytes = found->second.data;
        return platform::ERROR_SUCCESS;
    };
    std::vector<std::string> list = {"old"};
    DWORD error = lib_registry::DecodeList(read, list);
    if (error != platform::ERROR_SUCCESS && !list.empty())
        std::abort();
    if (error == platform::ERROR_SUCCESS && list.size() > values.size())
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    const uint8_t* rest = data + 1;
    size_t restSize = size - 1;
    switch (data[0]) {
    case 0:
        FuzzTime(std::string(reinterpret_cast<const char*>(rest), restSize));
        break;
    case 1:
        if (restSize > 0)
            FuzzValue(rest[0] % 8, rest + 1, restSize - 1);
        break;
    default:
        FuzzList(rest, restSize);
        break;
    }
    return 0;
}
