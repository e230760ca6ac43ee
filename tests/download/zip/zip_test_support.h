#pragma once

#include "tests/download/dm_test_support.h"

#include <cstdio>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace zip_test {

/// Runs a shell command; its exit code, with standard output and error in `output`.
inline int Shell(const std::string& command, std::string* output = nullptr) {
    FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
    if (pipe == nullptr)
        return -1;
    std::string text;
    char buffer[4096];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        text.append(buffer, got);
    const int status = ::pclose(pipe);
    if (output != nullptr)
        *output = text;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

inline bool Have(const std::string& tool) {
    return Shell("command -v " + tool + " >/dev/null") == 0;
}

/// Writes the members every archive of the tests holds into `dir`: text that deflates
/// well, bytes that do not, an empty file and one in a sub-folder.
inline std::vector<std::string> WriteMembers(const std::string& dir) {
    std::string text;
    for (int i = 0; text.size() < 40000; ++i)
        text += "line " + std::to_string(i) + " of a member that deflates well\n";
    dm_test::WriteFile(dir + "/a.txt", text);
    dm_test::WriteFile(dir + "/b.bin", dm_test::Pattern(30000, 7));
    dm_test::WriteFile(dir + "/c.bin", dm_test::Pattern(50000, 8));
    dm_test::WriteFile(dir + "/empty.txt", "");
    Shell("mkdir -p '" + dir + "/sub'");
    dm_test::WriteFile(dir + "/sub/d.txt", text.substr(0, 9000));
    return {"a.txt", "b.bin", "c.bin", "empty.txt", "sub/d.txt"};
}

/// A Python program that writes an archive of the members in `dir` to standard output
/// (a pipe, so every member gets a data descriptor), stored and deflated by turns, with
/// extra fields and an archive comment.
inline std::string PythonStreamingArchive(const std::string& dir, const std::string& out) {
    return "python3 - <<'PY' | cat > '" + out + "'\n"
           "import io, os, sys, zipfile\n"
           "base = '" + dir + "'\n"
           "names = ['a.txt', 'b.bin', 'c.bin', 'empty.txt', 'sub/d.txt']\n"
           "out = sys.stdout.buffer\n"
           "with zipfile.ZipFile(out, 'w') as z:\n"
           "    for i, name in enumerate(names):\n"
           "        info = zipfile.ZipInfo(name, (2021, 5, 17, 10, 42, 0))\n"
           "        info.compress_type = zipfile.ZIP_DEFLATED if i % 2 == 0 else zipfile.ZIP_STORED\n"
           "        info.extra = b'\\x75\\x78\\x0b\\x00\\x01\\x04\\xe8\\x03\\x00\\x00\\x04\\xe8\\x03\\x00\\x00'\n"
           "        with z.open(info, 'w') as w:\n"
           "            w.write(open(os.path.join(base, name), 'rb').read())\n"
           "    z.comment = b'made by a test: partial download keeps only chosen members'\n"
           "PY\n";
}

/// The commands that make `out` from the members in `dir`, by tool; a tool that is not
/// installed gives an empty command.
inline std::string ArchiveCommand(const std::string& tool, const std::string& dir,
                                  const std::string& out) {
    const std::string names = "a.txt b.bin c.bin empty.txt sub/d.txt";
    if (tool == "zip")
        return "cd '" + dir + "' && zip -q -X '" + out + "' " + names +
               " && printf 'an archive comment\\n' | zip -q -z '" + out + "'";
    if (tool == "python")
        return PythonStreamingArchive(dir, out);
    if (tool == "bsdtar")
        return Have("bsdtar") ? "cd '" + dir + "' && bsdtar --format zip -cf '" + out + "' " + names
                              : "";
    if (tool == "7z")
        return Have("7z") ? "cd '" + dir + "' && 7z a -tzip -bd '" + out + "' " + names +
                                " >/dev/null"
                          : "";
    return {};
}

/// A member of a hand-made archive: its name, its data and extra field.
struct Member {
    std::string name;
    std::string data;
    std::string extra{}; // most members have none
};

inline void Put16(std::string& out, uint32_t v) {
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>((v >> 8) & 0xFF);
}
inline void Put32(std::string& out, uint32_t v) {
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}

/// A stored archive built byte by byte (CRC left 0: the parser does not read data), so
/// that the hostile cases can patch any field. `comment` ends the end record.
inline std::string MakeStored(const std::vector<Member>& members,
                              const std::string& comment = {}) {
    std::string out, directory;
    for (const Member& m : members) {
        const auto offset = static_cast<uint32_t>(out.size());
        Put32(out, 0x04034b50);
        Put16(out, 10);
        Put16(out, 0);
        Put16(out, 0);
        Put32(out, 0);
        Put32(out, 0);
        Put32(out, static_cast<uint32_t>(m.data.size()));
        Put32(out, static_cast<uint32_t>(m.data.size()));
        Put16(out, static_cast<uint32_t>(m.name.size()));
        Put16(out, 0);
        out += m.name + m.data;
        Put32(directory, 0x02014b50);
        Put16(directory, 20);
        Put16(directory, 10);
        Put16(directory, 0);
        Put16(directory, 0);
        Put32(directory, 0x52AF0000); // 2021-05-15 00:00
        Put32(directory, 0);
        Put32(directory, static_cast<uint32_t>(m.data.size()));
        Put32(directory, static_cast<uint32_t>(m.data.size()));
        Put16(directory, static_cast<uint32_t>(m.name.size()));
        Put16(directory, static_cast<uint32_t>(m.extra.size()));
        Put16(directory, 0);
        Put16(directory, 0);
        Put16(directory, 0);
        Put32(directory, 0);
        Put32(directory, offset);
        directory += m.name + m.extra;
    }
    const auto directoryOffset = static_cast<uint32_t>(out.size());
    out += directory;
    Put32(out, 0x06054b50);
    Put16(out, 0);
    Put16(out, 0);
    Put16(out, static_cast<uint32_t>(members.size()));
    Put16(out, static_cast<uint32_t>(members.size()));
    Put32(out, static_cast<uint32_t>(directory.size()));
    Put32(out, directoryOffset);
    Put16(out, static_cast<uint32_t>(comment.size()));
    return out + comment;
}

/// Where the end record of a hand-made archive starts.
inline size_t EndRecord(const std::string& archive, const std::string& comment = {}) {
    return archive.size() - 22 - comment.size();
}

inline void Patch16(std::string& s, size_t at, uint32_t v) {
    s[at] = static_cast<char>(v & 0xFF);
    s[at + 1] = static_cast<char>((v >> 8) & 0xFF);
}
inline void Patch32(std::string& s, size_t at, uint32_t v) {
    Patch16(s, at, v & 0xFFFF);
    Patch16(s, at + 2, v >> 16);
}

} // namespace zip_test
