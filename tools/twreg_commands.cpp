#include "tools/twreg_commands.h"

#include "platform/base/error.h"
#include "platform/registry/registry_path.h"
#include "tools/twreg_import.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <iostream>
#include <iterator>
#include <unistd.h>

namespace twreg {
namespace {

using namespace platform;

// The default value has an empty name in the registry, so "@" stands for it on the command line;
// ShownName turns it back for messages.
std::string ValueName(const std::string& arg) {
    return arg == "@" ? "" : arg;
}

std::string ShownName(const std::string& name) {
    return name.empty() ? "@" : "'" + name + "'";
}

} // namespace

const char* CTwregCommands::Usage() {
    return "usage: twreg set KEY NAME TYPE DATA...   set a value (TYPE sz, dword, binary, multi)\n"
           "       twreg get KEY NAME                print a value's data\n"
           "       twreg list KEY [-r]               list sub-keys and values (-r: recursively)\n"
           "       twreg delete KEY [NAME] [-r]      delete a value, a key (-r: with its "
           "sub-keys)\n"
           "       twreg export KEY                  write the key and all below it as text\n"
           "       twreg import FILE|-               read such text back (- for standard input)\n"
           "KEY starts with HKCU, HKLM, HKCR or HKU (or HKEY_CURRENT_USER ...), or HKPD or\n"
           "HKDD (HKEY_PERFORMANCE_DATA, HKEY_DYN_DATA: read only); NAME @ is the default\n"
           "value. DATA: sz one text; dword a decimal number; binary hex digits;\n"
           "multi one argument per string.\n";
}

// Takes a copy because the command word and -r are removed from it; the commands then find their
// first operand in args[0].
int CTwregCommands::Run(std::vector<std::string> args) {
    if (args.empty())
        return BadInput("no command given");
    std::string command = args.front();
    args.erase(args.begin());
    if (command == "-h" || command == "--help" || command == "help") {
        out_ << Usage();
        return kExitOk;
    }
    bool recursive = false;
    // Only these two commands look for -r, at any position, so that set can still store "-r" as
    // data. One occurrence is removed; a second stays and counts as an operand.
    if (command == "list" || command == "delete") {
        auto option = std::find(args.begin(), args.end(), "-r");
        recursive = option != args.end();
        if (recursive)
            args.erase(option);
    }
    if (command == "set")
        return Set(args);
    if (command == "get")
        return Get(args);
    if (command == "list")
        return List(args, recursive);
    if (command == "delete")
        return Delete(args, recursive);
    if (command == "export")
        return Export(args);
    if (command == "import")
        return Import(args);
    return BadInput("unknown command '" + command + "'");
}

// For a command line of the wrong shape: the whole usage text follows the message. Errors inside a
// well-formed command print their message alone.
int CTwregCommands::BadInput(const std::string& what) {
    err_ << "twreg: " << what << "\n" << Usage();
    return kExitError;
}

int CTwregCommands::Failed(const std::string& what, DWORD error) {
    err_ << "twreg: " << what << ": " << ErrorText(error) << " (" << error << ")\n";
    if (error == ERROR_BADDB || error == ERROR_CANTOPEN || error == ERROR_TIMEOUT ||
        (error == ERROR_ACCESS_DENIED && !RegistryOpenError().empty()))
        err_ << "twreg: " << RegistryOpenError() << "\n";
    if (error == ERROR_INVALID_NAME)
        err_ << "twreg: values of the Run key are autostart files named after them: a name "
                "may not be empty, start with '.', or hold '/', '..' or a zero byte\n";
    return error == ERROR_FILE_NOT_FOUND ? kExitMissing : kExitError;
}

// Only parses the text into a root and a path; no handle is opened here, so there is nothing to
// close after a failure.
bool CTwregCommands::OpenKey(const std::string& text, KeyName& name) {
    std::string error;
    if (ParseKeyName(text, name, error))
        return true;
    err_ << "twreg: " << error << "\n";
    return false;
}

// Needs at least KEY, NAME and TYPE, which Set checks first. The cases put their complaint into
// error instead of returning, and an error still empty at the end means success.
bool CTwregCommands::ParseValue(const std::vector<std::string>& args, Value& value) {
    // args: KEY NAME TYPE DATA...
    std::string error;
    if (!ParseTypeName(args[2], value.type)) {
        err_ << "twreg: unknown type '" << args[2] << "' (sz, dword, binary or multi)\n";
        return false;
    }
    std::vector<std::string> data(args.begin() + 3, args.end());
    switch (value.type) {
    case REG_SZ:
        if (data.size() != 1)
            error = "an sz value takes exactly one DATA argument";
        else
            value.data = data.front();
        if (value.data.find('\0') != std::string::npos)
            error = "an sz value cannot hold a zero byte";
        break;
    // The number is stored as its raw bytes in the machine's own order; Get copies them back the
    // same way.
    case REG_DWORD: {
        DWORD number = 0;
        if (data.size() != 1)
            error = "a dword value takes exactly one DATA argument";
        else if (ParseDword(data.front(), number, error))
            value.data.assign(reinterpret_cast<const char*>(&number), sizeof number);
        break;
    }
    // DATA may be missing altogether, which stores a value without any bytes.
    case REG_BINARY:
        if (data.size() > 1)
            error = "a binary value takes one DATA argument of hex digits";
        else if (!data.empty())
            FromHex(data.front(), value.data, error);
        break;
    default:
        // A multi value marks its end with an empty string, so an empty item would cut the list
        // short when read back. No DATA at all gives an empty list.
        for (const std::string& item : data) {
            if (item.empty())
                error = "a string of a multi value must not be empty";
        }
        value.data = JoinMulti(data);
    }
    if (error.empty())
        return true;
    err_ << "twreg: " << error << "\n";
    return false;
}

int CTwregCommands::Set(const std::vector<std::string>& args) {
    if (args.size() < 3)
        return BadInput("set needs KEY NAME TYPE DATA...");
    KeyName key;
    Value value;
    // Both are parsed before RegCreateKey, so that bad data does not leave a new empty key behind.
    if (!OpenKey(args[0], key) || !ParseValue(args, value))
        return kExitError;
    CKeyHolder handle;
    if (DWORD error = RegCreateKey(key.root, key.path, handle.Out())) {
        // The code Failed returns is dropped on purpose of the exit rules: a set that fails ends
        // with kExitError, even for ERROR_FILE_NOT_FOUND.
        Failed("cannot create key " + FormatKeyName(key), error);
        return kExitError;
    }
    std::string name = ValueName(args[1]);
    if (DWORD error = RegSetValue(handle.Get(), name, value.type, value.data.data(),
                                  static_cast<DWORD>(value.data.size()))) {
        Failed("cannot set value " + ShownName(name) + " of " + FormatKeyName(key), error);
        return kExitError;
    }
    return kExitOk;
}

// Fetches type and data of unknown length: the first query has no buffer and yields only the size,
// the second fills a buffer of that size. Prints nothing; on false the reason is in error, so that
// callers can treat a missing value differently.
bool CTwregCommands::ReadValue(HKEY key, const std::string& name, Value& value, DWORD& error) {
    DWORD size = 0;
    error = RegQueryValue(key, name, &value.type, nullptr, &size);
    // Another writer may change the value between the two calls: ask again while it grows.
    while (!error) {
        // On a repeat, size holds what the failed query asked for: a value that grew from 10 to 40
        // bytes gets a 40-byte buffer on the next turn.
        value.data.resize(size);
        error = RegQueryValue(key, name, &value.type, value.data.data(), &size);
        if (error == ERROR_MORE_DATA) {
            error = ERROR_SUCCESS;
            continue;
        }
        // The value may also have shrunk: if 4 bytes arrive in a 10-byte buffer, the other 6 are
        // cut off. The minimum keeps resize from adding bytes that were not read.
        if (!error)
            value.data.resize(std::min<size_t>(size, value.data.size()));
        return !error;
    }
    return false;
}

int CTwregCommands::Get(const std::vector<std::string>& args) {
    if (args.size() != 2)
        return BadInput("get needs KEY NAME");
    KeyName key;
    if (!OpenKey(args[0], key))
        return kExitError;
    CKeyHolder handle;
    if (DWORD error = RegOpenKey(key.root, key.path, RegAccess::Read, handle.Out()))
        return Failed("cannot open key " + FormatKeyName(key), error);
    std::string name = ValueName(args[1]);
    Value value;
    DWORD error = 0;
    if (!ReadValue(handle.Get(), name, value, error))
        return Failed("cannot read value " + ShownName(name) + " of " + FormatKeyName(key), error);
    std::vector<std::string> strings;
    switch (value.type) {
    case REG_SZ:
        // Stops at the first zero byte, such as a stored terminator; without one, find gives npos
        // and the whole text is printed.
        out_ << value.data.substr(0, value.data.find('\0')) << "\n";
        break;
    case REG_DWORD:
        // Data of another length, say 3 bytes, cannot be copied into a number and are shown as hex
        // below.
        if (value.data.size() == sizeof(DWORD)) {
            DWORD number = 0;
            std::memcpy(&number, value.data.data(), sizeof number);
            out_ << number << "\n";
            break;
        }
        out_ << ToHex(value.data) << "\n";
        break;
    case REG_MULTI_SZ:
        // Data that SplitMulti rejects fall through to the hex form, so the user still sees what
        // is stored.
        if (SplitMulti(value.data, strings)) {
            for (const std::string& item : strings)
                out_ << item << "\n";
            break;
        }
        [[fallthrough]];
    default:
        out_ << ToHex(value.data) << "\n";
    }
    return kExitOk;
}

// Expects a fresh frame, since Out() hands out the handle's place without closing what it held.
// Both lists are fetched before the first output, so a key that vanishes before then gives
// kExitMissing and no half-written block. The frame keeps the open handle and the sub-key names
// for WriteKey.
int CTwregCommands::WriteBlock(HKEY parent, const std::string& path, const KeyName& name,
                               bool valuesOnly, KeyFrame& frame) {
    frame.name = name;
    if (DWORD error = RegOpenKey(parent, path, RegAccess::Read, frame.handle.Out()))
        return Failed("cannot open key " + FormatKeyName(name), error);
    std::vector<std::string> values;
    if (DWORD error = RegListKeys(frame.handle.Get(), frame.subKeys))
        return Failed("cannot list " + FormatKeyName(name), error);
    if (DWORD error = RegListValues(frame.handle.Get(), values))
        return Failed("cannot list " + FormatKeyName(name), error);
    out_ << "[" << EncodeKeyLine(FormatKeyName(name)) << "]\n";
    // Export leaves these lines out because each sub-key gets a block of its own there; in a list
    // without -r they are the only sign of the sub-keys.
    if (!valuesOnly) {
        for (const std::string& sub : frame.subKeys)
            out_ << "; " << EncodeKeyLine(sub) << "\\\n";
    }
    for (const std::string& value : values) {
        Value data;
        DWORD error = 0;
        // A value deleted meanwhile by another writer is simply no longer there.
        if (ReadValue(frame.handle.Get(), value, data, error))
            out_ << FormatValueLine(value, data) << "\n";
        else if (error != ERROR_FILE_NOT_FOUND)
            return Failed("cannot read value " + ShownName(value), error);
    }
    return kExitOk;
}

int CTwregCommands::WriteKey(const KeyName& key, bool recursive, bool valuesOnly) {
    // Depth first without recursion: one frame per level, each child opened from its
    // parent's handle, so a deep tree costs neither stack nor a walk from the root per key.
    std::deque<KeyFrame> stack;
    // A KeyFrame can be neither copied nor moved because of its handle. A deque builds it in place
    // and leaves the other frames where they are when it grows at the end.
    stack.emplace_back();
    // A missing top key ends the command with kExitMissing, whereas the loop below skips keys that
    // go missing during the walk.
    if (int code = WriteBlock(key.root, key.path, key, valuesOnly, stack.back()))
        return code;
    while (recursive && !stack.empty()) {
        KeyFrame& frame = stack.back();
        // All sub-keys of this level are done; popping the frame also closes its handle.
        if (frame.next == frame.subKeys.size()) {
            stack.pop_back();
            continue;
        }
        // The index moves on before the child is opened, so a child that turns out to be gone is
        // not tried again.
        const std::string& sub = frame.subKeys[frame.next++];
        // The child's path is kept from the root for display and for the depth check: "A" and "B"
        // give "A\B", while directly below a root there is no path to put in front.
        KeyName child{key.root, frame.name.path.empty() ? sub : frame.name.path + "\\" + sub};
        // Tested before the child is opened. Blocks already written stay in the output, so the
        // exit code is what tells a cut-off export from a full one.
        if (KeyDepth(child) > registry::kMaxKeyDepth) {
            err_ << "twreg: " << FormatKeyName(key) << " holds keys more than "
                 << registry::kMaxKeyDepth << " levels deep, which twreg does not read ("
                 << DepthLimitText() << "; twreg delete -r removes them)\n";
            return kExitError;
        }
        out_ << "\n";
        HKEY parent = frame.handle.Get();
        // frame and sub stay valid here, as adding at the end of a deque does not move its
        // elements; WriteBlock below still reads sub from the parent's frame.
        stack.emplace_back();
        int code = WriteBlock(parent, sub, child, valuesOnly, stack.back());
        if (code == kExitError)
            return code;
        // The child's frame has no more to visit and must go, so that the walk continues with its
        // parent.
        if (code == kExitMissing) // deleted meanwhile by another writer
            stack.pop_back();
    }
    return kExitOk;
}

int CTwregCommands::List(const std::vector<std::string>& args, bool recursive) {
    if (args.size() != 1)
        return BadInput("list needs KEY");
    KeyName key;
    if (!OpenKey(args[0], key))
        return kExitError;
    return WriteKey(key, recursive, false);
}

int CTwregCommands::Export(const std::vector<std::string>& args) {
    if (args.size() != 1)
        return BadInput("export needs KEY");
    KeyName key;
    if (!OpenKey(args[0], key))
        return kExitError;
    out_ << "; twreg export\n";
    return WriteKey(key, true, true);
}

int CTwregCommands::Delete(const std::vector<std::string>& args, bool recursive) {
    if (args.empty() || args.size() > 2)
        return BadInput("delete needs KEY [NAME]");
    KeyName key;
    if (!OpenKey(args[0], key))
        return kExitError;
    // With NAME only that value is deleted; the key stays, and -r makes no difference.
    if (args.size() == 2) {
        CKeyHolder handle;
        if (DWORD error = RegOpenKey(key.root, key.path, RegAccess::All, handle.Out()))
            return Failed("cannot open key " + FormatKeyName(key), error);
        std::string name = ValueName(args[1]);
        if (DWORD error = RegDeleteValue(handle.Get(), name))
            return Failed("cannot delete value " + ShownName(name), error);
        return kExitOk;
    }
    DWORD error = recursive ? RegDeleteTree(key.root, key.path) : RegDeleteKey(key.root, key.path);
    // Gets its own message because the usual cause is a key that still has sub-keys, for which the
    // plain error text would not point to -r.
    if (error == ERROR_ACCESS_DENIED && !recursive) {
        err_ << "twreg: cannot delete " << FormatKeyName(key)
             << ": it has sub-keys (use -r to delete them too) or may not be deleted\n";
        return kExitError;
    }
    if (error)
        return Failed("cannot delete " + FormatKeyName(key), error);
    return kExitOk;
}

// On failure text may already hold part of the input, so a caller must drop it, as Import does.
bool CTwregCommands::ReadInput(const std::string& source, std::string& text) {
    if (source == "-") {
        text.assign(std::istreambuf_iterator<char>(in_), std::istreambuf_iterator<char>());
        if (!in_.bad())
            return true;
        err_ << "twreg: cannot read standard input\n";
        return false;
    }
    int fd = open(source.c_str(), O_RDONLY | O_CLOEXEC);
    // errno is saved at once because later calls, close among them, may change it. A failed open
    // also skips the read loop through the same variable.
    int error = fd < 0 ? errno : 0;
    char buffer[65536];
    while (!error) {
        // A read may return less than a full buffer, as from a pipe, so only 0 means the end. A
        // call interrupted by a signal (EINTR) is repeated.
        ssize_t got = read(fd, buffer, sizeof buffer);
        if (got > 0)
            text.append(buffer, static_cast<size_t>(got));
        else if (got == 0)
            break;
        else if (errno != EINTR)
            error = errno;
    }
    if (fd >= 0)
        close(fd);
    if (!error)
        return true;
    err_ << "twreg: cannot read '" << source << "': " << std::strerror(error) << "\n";
    return false;
}

int CTwregCommands::Import(const std::vector<std::string>& args) {
    if (args.size() != 1)
        return BadInput("import needs FILE (or - for standard input)");
    std::string text;
    if (!ReadInput(args[0], text))
        return kExitError;
    CTwregImport parser;
    // The whole text is parsed before anything is written, so a mistake in the last line still
    // stops the import ahead of the first registry call.
    if (!parser.Parse(text)) {
        err_ << "twreg: " << args[0] << ": " << parser.Error() << "; nothing was imported\n";
        return kExitError;
    }
    std::vector<RegBatchKey> batch;
    // Keys and values go into the batch one for one and in the parser's order, because the indexes
    // in RegBatchFailure are used on the parser's lists below: key 2 with value 0 means the first
    // value of the third key.
    for (const ImportKey& item : parser.Keys()) {
        RegBatchKey& key = batch.emplace_back();
        key.parent = item.key.root;
        key.path = item.key.path;
        for (const auto& [name, value] : item.values)
            key.values.push_back({name, value.type, value.data});
    }
    RegBatchFailure failure;
    DWORD error = RegWriteBatch(batch, &failure);
    if (!error)
        return kExitOk;
    const ImportKey& item = parser.Keys()[failure.key];
    // kNoValue says that the key itself failed; it has to be ruled out before failure.value serves
    // as an index.
    if (failure.value == RegBatchFailure::kNoValue)
        Failed("cannot create key " + FormatKeyName(item.key), error);
    else
        Failed("cannot set value " + ShownName(item.values[failure.value].first) + " of " +
                   FormatKeyName(item.key),
               error);
    err_ << "twreg: " << args[0] << ": nothing was imported\n";
    return kExitError;
}

} // namespace twreg
