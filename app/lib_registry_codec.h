#pragma once

#include "platform/base/types.h"

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

// The text forms in which the program keeps its data in the registry, as pure functions of
// the stored bytes, so that they can be tested and fuzzed without a registry. Each decoder
// returns an error number (ERROR_SUCCESS when the output was set) and leaves its output
// unchanged on failure.
namespace lib_registry {

/// The fixed buffer of the system's classic text reads, terminating zero included; a caller
/// that must bound what it reads passes it (or another size) explicitly.
constexpr size_t kTextBufferSize = 260;
/// A buffer size that means: the whole value, however long. Texts are read this way unless
/// a caller bounds them, so that a stored text always reads back as it was written.
constexpr size_t kWholeText = static_cast<size_t>(-1);

/// The text of a string value: the bytes up to the first zero. ERROR_INVALID_DATA when the
/// value is not a string, ERROR_MORE_DATA when the text does not fit `bufferSize` bytes
/// with its terminating zero.
platform::DWORD DecodeText(platform::DWORD type, const uint8_t* data, size_t size,
                           std::string& text, size_t bufferSize = kWholeText);

/// A flag is on when its text is "yes" in any case.
bool DecodeFlag(const std::string& text);
const char* EncodeFlag(bool on);

/// A 32-bit number: a DWORD value of exactly four bytes.
platform::DWORD DecodeNumber(platform::DWORD type, const uint8_t* data, size_t size,
                             uint32_t& number);

/// A real number kept as "%f" text with a decimal point, in the C locale whatever the
/// process's locale is. Reading also takes the decimal comma an earlier build wrote under
/// such a locale.
platform::DWORD DecodeReal(const std::string& text, double& value);
std::string EncodeReal(double value);

/// A calendar time kept as local time "%m/%d/%Y %H:%M:%S"; read as month, day, year, hour,
/// minute, second. An empty text is the current time.
platform::DWORD DecodeTime(const std::string& text, std::time_t& time);
/// False when the time has no local-time form.
bool EncodeTime(std::time_t time, std::string& text);

/// Name of the index-th entry of a string list: "%08d".
std::string ListEntryName(int index);

/// Reads one value of a list key: its type and bytes, at most `maxSize` of them
/// (ERROR_MORE_DATA when it is longer; kWholeText: all of them); ERROR_FILE_NOT_FOUND when
/// it does not exist.
using ValueReader = std::function<platform::DWORD(
    const std::string& name, size_t maxSize, platform::DWORD& type, std::vector<uint8_t>& data)>;

/// A string list: the DWORD "count" (negative fails), then one text per entry. The list is
/// emptied first and stays empty on failure.
platform::DWORD DecodeList(const ValueReader& read, std::vector<std::string>& list);

} // namespace lib_registry
