#pragma once

#include <cstddef>

// Single-byte code-page conversions the loaders need.
namespace platform {

/// One KOI8-R byte as Windows-1251 (bytes below 128 are unchanged).
unsigned char Koi8rToCp1251(unsigned char c);
/// Converts a buffer in place.
void Koi8rToCp1251(char* data, size_t size);

} // namespace platform
