// Stand-in for libFuzzer's driver: feeds every file below the given paths to the target,
// then a fixed set of generated inputs, so a plain build still exercises each target.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

// The target linked into the program defines this function, and everything here ends in a call to
// it. The command-line paths are replayed first, then an empty input, then the generated ones. A
// target reports a broken check by ending the process, so the closing summary is printed only when
// every call has returned.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

void RunFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

// Returns how many files were run: 1 for a regular file, the number found at any depth for a
// directory, and 0 for a path that is neither, which is skipped silently.
int RunPath(const std::filesystem::path& path) {
    std::error_code ec;
    if (std::filesystem::is_regular_file(path, ec)) {
        RunFile(path);
        return 1;
    }
    if (!std::filesystem::is_directory(path, ec))
        return 0;
    int count = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(path, ec)) {
        if (entry.is_regular_file()) {
            RunFile(entry.path());
            ++count;
        }
    }
    return count;
}

void RunGenerated() {
    // The constant seed makes each run generate the same inputs, so a failure can be repeated.
    std::mt19937 random(20261215);
    const char alphabet[] = "<>=\"' /\\\n\r\t#?&;:.abcAZ09%-_";
    for (int round = 0; round < 500; ++round) {
        // Rounds 0 to 249 give 0 to 63 bytes, later rounds 0 to 4095.
        size_t size = random() % (round < 250 ? 64 : 4096);
        std::vector<uint8_t> input(size);
        // Odd rounds use raw random bytes; even rounds draw from the alphabet, whose terminating
        // NUL is left out by the - 1.
        for (auto& byte : input)
            byte = (round % 2) ? static_cast<uint8_t>(random())
                               : static_cast<uint8_t>(alphabet[random() % (sizeof(alphabet) - 1)]);
        LLVMFuzzerTestOneInput(input.data(), input.size());
    }
}

} // namespace

int main(int argc, char** argv) {
    int files = 0;
    for (int i = 1; i < argc; ++i)
        files += RunPath(argv[i]);
    LLVMFuzzerTestOneInput(nullptr, 0);
    RunGenerated();
    std::printf("replayed %d corpus files and 500 generated inputs\n", files);
    return 0;
}
