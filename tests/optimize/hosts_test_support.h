/*
 * Reads and writes whole files byte for byte for the hosts tests, and picks out the lines without
 * the program's marker so that a test can compare them before and after.
 */
#pragma once

#include "tests/support/test_home.h"

#include <fstream>
#include <iterator>
#include <string>

namespace tw::test {

// A file that can't be opened reads as empty.
inline std::string ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteBytes(const std::string& path, const std::string& bytes) {
    // The temporary stream closes at the end of the statement, so the bytes are written out before
    // the next step.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

/// The file without the lines that carry the program's marker: what belongs to others.
inline std::string ForeignPart(const std::string& bytes) {
    std::string kept;
    size_t begin = 0;
    while (begin < bytes.size()) {
        size_t end = bytes.find('\n', begin);
        end = end == std::string::npos ? bytes.size() : end + 1;
        const std::string line = bytes.substr(begin, end - begin);
        if (line.find("#Tarnwick:") == std::string::npos)
            kept += line;
        begin = end;
    }
    return kept;
}

} // namespace tw::test
