/*
 * Reads and writes typed settings values under one open registry key. Writers encode a value and
 * pass it to WriteTyped; readers fetch bytes through Query and decode them. After ReadAllValues,
 * Query answers from values held in memory instead of the registry, and Open, Close, WriteTyped
 * and DeleteValue call Forget because what is held may no longer be right. Failures go through
 * Fail, which records the code and text and returns false. A key must be open before values are
 * read or written.
 */
#include "app/lib_registry.h"

#include "platform/base/error.h"

#include <cstdlib>
#include <cstring>
#include <strings.h>

using platform::DWORD;

namespace lib_registry {

namespace {

/// Most values fit this at the first read; a longer one is read again at its own size.
constexpr size_t kFirstReadSize = 1024;

} // namespace

DWORD QueryValue(platform::HKEY key, const std::string& name, size_t maxSize, DWORD& type,
                 std::vector<uint8_t>& data) {
    if (maxSize == kWholeText) {
        // For a value of 3000 bytes this read ends with ERROR_MORE_DATA, the next call asks only
        // for the size, and the last one reads with room for 3001. If the value grows in between,
        // the caller gets ERROR_MORE_DATA rather than a cut value.
        DWORD error = QueryValue(key, name, kFirstReadSize, type, data);
        if (error != platform::ERROR_MORE_DATA)
            return error;
        DWORD size = 0;
        error = platform::RegQueryValue(key, name, nullptr, nullptr, &size);
        if (error != platform::ERROR_SUCCESS)
            return error;
        // One byte more, so that a text gets its terminating zero.
        return QueryValue(key, name, static_cast<size_t>(size) + 1, type, data);
    }
    // A limit of zero still allocates one byte, so that the call gets a real pointer; `size` still
    // tells it that there is no room.
    std::vector<uint8_t> buffer(maxSize ? maxSize : 1);
    DWORD size = static_cast<DWORD>(maxSize);
    DWORD valueType = platform::REG_NONE;
    DWORD error = platform::RegQueryValue(key, name, &valueType, buffer.data(), &size);
    if (error != platform::ERROR_SUCCESS)
        return error;
    // Without this check the resize below could grow the buffer and pass off zero bytes as part of
    // the value.
    if (size > maxSize)
        return platform::ERROR_MORE_DATA;
    buffer.resize(size);
    // The outputs are set only here, after every check, so a failed query leaves the caller's type
    // and data as they were.
    type = valueType;
    data = std::move(buffer);
    return platform::ERROR_SUCCESS;
}

} // namespace lib_registry

namespace {

/// Closes a key handle when it goes out of scope.
class KeyHolder {
  public:
    KeyHolder() = default;
    ~KeyHolder() {
        if (key)
            platform::RegCloseKey(key);
    }
    // A copy would close the same handle a second time.
    KeyHolder(const KeyHolder&) = delete;
    KeyHolder& operator=(const KeyHolder&) = delete;
    // Public so that its address can be passed to the calls that open or create a key; 0 means
    // there is nothing to close.
    platform::HKEY key = 0;
};

/// True for a name of the form "%08d" whose number is `count` or more.
bool IsStaleEntryName(const std::string& name, int count) {
    // With a count of 3, "00000003" is stale and "00000002" is not; "count" is no entry name at
    // all. Eight digits at most also keep the number within an int.
    if (name.size() != 8 || name.find_first_not_of("0123456789") != std::string::npos)
        return false;
    return std::atoi(name.c_str()) >= count;
}

} // namespace

CLibRegistry::~CLibRegistry() {
    Close();
}

bool CLibRegistry::Fail(DWORD code) {
    errorCode = code;
    errorText = platform::ErrorText(code);
    // A registry that could not be opened (damaged, refused, busy) says why and names it.
    const std::string why = platform::RegistryOpenError();
    if (!why.empty() && (code == platform::ERROR_ACCESS_DENIED || code == platform::ERROR_BADDB ||
                         code == platform::ERROR_CANTOPEN || code == platform::ERROR_TIMEOUT))
        errorText = why;
    // Set last, after the text lookups above, so that the thread's last error is this code when
    // the caller sees the failure.
    platform::SetLastError(code);
    return false;
}

bool CLibRegistry::RequireOpen() {
    return IsOpen() || Fail(platform::ERROR_INVALID_HANDLE);
}

bool CLibRegistry::Open(platform::HKEY root, const std::string& path, bool create, bool readOnly) {
    // The old key is closed before the new one is tried, so a failed Open leaves the object
    // closed, not on its former key.
    Close();
    rootKey = root;
    auto access = readOnly ? platform::RegAccess::Read : platform::RegAccess::All;
    platform::HKEY key = 0;
    DWORD error = platform::RegOpenKey(root, path, access, &key);
    // Any failure to open leads to the create attempt, not only a missing key, and the result of
    // that attempt replaces the first error.
    if (error != platform::ERROR_SUCCESS && create)
        error = platform::RegCreateKey(root, path, &key);
    if (!Check(error))
        return false;
    openKey = key;
    openPath = path;
    return true;
}

bool CLibRegistry::OpenRead(platform::HKEY root, const std::string& path) {
    return Open(root, path, false, true);
}

void CLibRegistry::Close() {
    // What is held describes the key being closed and must not answer for the next one.
    Forget();
    if (openKey)
        platform::RegCloseKey(openKey);
    // Zeroed so that closing again is harmless: Open and the destructor both call Close, whatever
    // was done before.
    openKey = 0;
    openPath.clear();
}

bool CLibRegistry::EnumSubKeys(std::vector<std::string>& list) {
    // Collected separately and then appended: the caller's list keeps its earlier contents, and a
    // failure adds nothing to it.
    std::vector<std::string> names;
    if (!RequireOpen() || !Check(platform::RegListKeys(openKey, names)))
        return false;
    list.insert(list.end(), names.begin(), names.end());
    return true;
}

bool CLibRegistry::EnumValues(std::vector<std::string>& list) {
    std::vector<std::string> names;
    if (!RequireOpen() || !Check(platform::RegListValues(openKey, names)))
        return false;
    list.insert(list.end(), names.begin(), names.end());
    return true;
}

// False means missing or not readable. A caller that must tell them apart looks at the error code,
// as CExtensionList::Load does with ERROR_FILE_NOT_FOUND.
bool CLibRegistry::SubKeyExists(const std::string& name) {
    KeyHolder sub;
    return RequireOpen() &&
           Check(platform::RegOpenKey(openKey, name, platform::RegAccess::Read, &sub.key));
}

bool CLibRegistry::DeleteKey(platform::HKEY root, const std::string& path) {
    return Check(platform::RegDeleteKey(root, path));
}

bool CLibRegistry::DeleteKeyTree(platform::HKEY root, const std::string& path) {
    return Check(platform::RegDeleteTree(root, path));
}

bool CLibRegistry::DeleteValue(const std::string& name) {
    // Dropped before the attempt, so a later read goes to the registry whether or not the deletion
    // worked.
    Forget();
    return RequireOpen() && Check(platform::RegDeleteValue(openKey, name));
}

bool CLibRegistry::NoCase::operator()(const std::string& a, const std::string& b) const {
    // Serves as a map ordering under which "Count" and "count" are the same name.
    return strcasecmp(a.c_str(), b.c_str()) < 0;
}

DWORD CLibRegistry::ReadAllOf(platform::HKEY key, HeldValues& values) {
    std::vector<platform::RegNamedValue> read;
    const DWORD error = platform::RegGetAllValues(key, read);
    if (error != platform::ERROR_SUCCESS)
        return error;
    // Adds to what `values` already has, replacing a value of the same name, so a caller wanting
    // only this key's values starts with an empty map.
    for (platform::RegNamedValue& value : read)
        values[value.name] = {value.type, std::move(value.data)};
    return platform::ERROR_SUCCESS;
}

// Gives the answers lib_registry::QueryValue would give, so the readers need not know where a
// value came from: not found for an unknown name, ERROR_MORE_DATA for one longer than the limit,
// and outputs untouched on failure.
DWORD CLibRegistry::FromHeld(const HeldValues& values, const std::string& name, size_t maxSize,
                             DWORD& type, std::vector<uint8_t>& data) {
    const auto found = values.find(name);
    if (found == values.end())
        return platform::ERROR_FILE_NOT_FOUND;
    const std::string& bytes = found->second.data;
    if (maxSize != lib_registry::kWholeText && bytes.size() > maxSize)
        return platform::ERROR_MORE_DATA;
    type = found->second.type;
    data.assign(bytes.begin(), bytes.end());
    return platform::ERROR_SUCCESS;
}

bool CLibRegistry::ReadAllValues(bool withLists) {
    Forget();
    if (!RequireOpen() || !Check(ReadAllOf(openKey, held)))
        return false;
    // Set only after the read succeeded; until then Query keeps asking the registry.
    holding = true;
    // The result is not needed: if the lists cannot be held, ReadList opens the sub-key itself.
    if (withLists)
        HoldLists();
    return true;
}

bool CLibRegistry::HoldLists() {
    std::vector<platform::RegSubKeyValue> values;
    if (platform::RegGetSubKeyValues(openKey, values) != platform::ERROR_SUCCESS)
        return false;
    // Indexed by sub-key name first and value name second, so that one sub-key's part has the same
    // form as the values ReadList reads directly.
    for (platform::RegSubKeyValue& sub : values)
        heldLists[sub.key][sub.value.name] = {sub.value.type, std::move(sub.value.data)};
    holdingLists = true;
    return true;
}

DWORD CLibRegistry::Query(const std::string& name, size_t maxSize, DWORD& type,
                          std::vector<uint8_t>& data) {
    // While values are held the registry is not asked at all, so a change made elsewhere stays
    // unseen until they are forgotten.
    if (!holding)
        return lib_registry::QueryValue(openKey, name, maxSize, type, data);
    return FromHeld(held, name, maxSize, type, data);
}

bool CLibRegistry::WriteTyped(const std::string& name, DWORD type, const void* data, size_t size) {
    Forget();
    if (!RequireOpen())
        return false;
    // The registry call takes a 32-bit size; without this test the cast below would cut a larger
    // one and store only part of the data.
    if (size > 0xFFFFFFFFu)
        return Fail(platform::ERROR_INVALID_PARAMETER);
    return Check(platform::RegSetValue(openKey, name, type, data, static_cast<DWORD>(size)));
}

bool CLibRegistry::WriteText(const std::string& name, const std::string& text) {
    return WriteTyped(name, platform::REG_SZ, text.data(), text.size());
}

bool CLibRegistry::WriteFlag(const std::string& name, bool on) {
    const char* text = lib_registry::EncodeFlag(on);
    return WriteTyped(name, platform::REG_SZ, text, std::strlen(text));
}

bool CLibRegistry::WriteNumber(const std::string& name, uint32_t number) {
    return WriteTyped(name, platform::REG_DWORD, &number, sizeof(number));
}

bool CLibRegistry::WriteNumber(const std::string& name, int32_t number) {
    // The bit pattern is kept: -1 is stored as 0xFFFFFFFF, and the signed ReadNumber turns it back
    // into -1.
    return WriteNumber(name, static_cast<uint32_t>(number));
}

bool CLibRegistry::WriteReal(const std::string& name, double value) {
    return WriteText(name, lib_registry::EncodeReal(value));
}

bool CLibRegistry::WriteTime(const std::string& name, std::time_t time) {
    std::string text;
    // A time that cannot be encoded fails before anything is written, so the stored value stays.
    if (!lib_registry::EncodeTime(time, text))
        return Fail(platform::ERROR_INVALID_PARAMETER);
    return WriteText(name, text);
}

bool CLibRegistry::WriteRaw(const std::string& name, const void* data, size_t size) {
    return WriteTyped(name, platform::REG_BINARY, data, size);
}

bool CLibRegistry::WriteRaw(const std::string& name, const std::vector<uint8_t>& data) {
    return WriteRaw(name, data.data(), data.size());
}

bool CLibRegistry::WriteList(const std::string& name, const std::vector<std::string>& list) {
    KeyHolder sub;
    if (!RequireOpen() || !Check(platform::RegCreateKey(openKey, name, &sub.key)))
        return false;
    int count = static_cast<int>(list.size());
    // The count goes first, then the entries. A failure part way returns at once, with the new
    // count and the entries written so far already in the key.
    if (!Check(platform::RegSetDword(sub.key, "count", static_cast<DWORD>(count))))
        return false;
    for (int index = 0; index < count; ++index) {
        if (!Check(
                platform::RegSetString(sub.key, lib_registry::ListEntryName(index), list[index])))
            return false;
    }
    // Entries left over from a longer list would only confuse a reader of the key.
    std::vector<std::string> names;
    // Shrinking a list from five entries to three overwrites the first three and removes the other
    // two here. Failures are ignored, since the count and the entries are already stored.
    if (platform::RegListValues(sub.key, names) == platform::ERROR_SUCCESS) {
        for (const auto& value : names)
            if (IsStaleEntryName(value, count))
                platform::RegDeleteValue(sub.key, value);
    }
    return true;
}

bool CLibRegistry::ReadText(const std::string& name, std::string& text, size_t bufferSize) {
    DWORD type = platform::REG_NONE;
    std::vector<uint8_t> data;
    // The same limit bounds the fetch here and the decoding below.
    if (!RequireOpen() || !Check(Query(name, bufferSize, type, data)))
        return false;
    return Check(lib_registry::DecodeText(type, data.data(), data.size(), text, bufferSize));
}

bool CLibRegistry::ReadFlag(const std::string& name, bool& on) {
    std::string text;
    if (!ReadText(name, text))
        return false;
    // Reached only when the text was read, so a caller can preset a default and ignore a failure.
    on = lib_registry::DecodeFlag(text);
    return true;
}

bool CLibRegistry::ReadFlag(const std::string& name, uint8_t& on) {
    bool value = false;
    if (!ReadFlag(name, value))
        return false;
    on = value ? 1 : 0;
    return true;
}

// The limit is the four bytes of the number, so a longer value ends as ERROR_MORE_DATA before it
// is decoded.
bool CLibRegistry::ReadNumber(const std::string& name, uint32_t& number) {
    DWORD type = platform::REG_NONE;
    std::vector<uint8_t> data;
    if (!RequireOpen() ||
        !Check(Query(name, sizeof(number), type, data)))
        return false;
    return Check(lib_registry::DecodeNumber(type, data.data(), data.size(), number));
}

bool CLibRegistry::ReadNumber(const std::string& name, int32_t& number) {
    uint32_t value = 0;
    if (!ReadNumber(name, value))
        return false;
    number = static_cast<int32_t>(value);
    return true;
}

bool CLibRegistry::ReadReal(const std::string& name, double& value) {
    std::string text;
    return ReadText(name, text) && Check(lib_registry::DecodeReal(text, value));
}

bool CLibRegistry::ReadTime(const std::string& name, std::time_t& time) {
    std::string text;
    return ReadText(name, text) && Check(lib_registry::DecodeTime(text, time));
}

// Needs an exact fit. For a size of 16, a value of 20 bytes fails in Query with ERROR_MORE_DATA
// and one of 12 fails the comparison below with ERROR_INVALID_DATA; `data` is untouched in both
// cases.
bool CLibRegistry::ReadRaw(const std::string& name, void* data, size_t size) {
    DWORD type = platform::REG_NONE;
    std::vector<uint8_t> bytes;
    if (!RequireOpen() || !Check(Query(name, size, type, bytes)))
        return false;
    if (type != platform::REG_BINARY || bytes.size() != size)
        return Fail(platform::ERROR_INVALID_DATA);
    // With a size of zero the pointers may be null, which memcpy does not allow.
    if (size)
        std::memcpy(data, bytes.data(), size);
    return true;
}

bool CLibRegistry::ReadRaw(const std::string& name, std::vector<uint8_t>& data) {
    DWORD type = platform::REG_NONE;
    DWORD size = 0;
    std::vector<uint8_t> bytes;
    (void)size;
    if (!RequireOpen() || !Check(Query(name, lib_registry::kWholeText, type, bytes)))
        return false;
    // Any length is accepted here, but only binary data; a text or number under this name is
    // refused and the caller's vector kept.
    if (type != platform::REG_BINARY)
        return Fail(platform::ERROR_INVALID_DATA);
    data = std::move(bytes);
    return true;
}

bool CLibRegistry::ReadList(const std::string& name, std::vector<std::string>& list) {
    // Unlike the readers of single values, this one empties the output first, so a missing list
    // does not leave old entries behind.
    list.clear();
    // A name with a backslash leads to a deeper key, while the held lists are looked up by plain
    // sub-key name, so such a name goes to the registry.
    if (holdingLists && name.find('\\') == std::string::npos) {
        // A sub-key without values (or none at all) has no count: not found either way.
        const auto found = heldLists.find(name);
        if (found == heldLists.end())
            return Fail(platform::ERROR_FILE_NOT_FOUND);
        return DecodeHeldList(found->second, list);
    }
    KeyHolder sub;
    if (!RequireOpen() ||
        !Check(platform::RegOpenKey(openKey, name, platform::RegAccess::Read, &sub.key)))
        return false;
    // The count and the entries in one read of the key rather than one each.
    HeldValues values;
    return Check(ReadAllOf(sub.key, values)) && DecodeHeldList(values, list);
}

bool CLibRegistry::DecodeHeldList(const HeldValues& values, std::vector<std::string>& list) {
    // DecodeList fetches the count and entries through a function it is given; this one serves
    // them from the map, so held and freshly read lists share one decoder.
    auto read = [&values](const std::string& value, size_t maxSize, DWORD& type,
                          std::vector<uint8_t>& data) {
        return FromHeld(values, value, maxSize, type, data);
    };
    return Check(lib_registry::DecodeList(read, list));
}
