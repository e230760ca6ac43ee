/*
 * Keeps a table of named objects on disk, one small file per registration, so that the processes
 * of a home can find each other's objects. Registering exports the object through comrt and then
 * publishes its reference together with the display name. Lookups and enumeration hold no cached
 * state: they read the directory again on each call and match or collect the names found there. A
 * matched reference goes back through comrt to become an interface pointer, and revoking deletes
 * the file before giving up the export.
 */
#include "platform/com/running_object_table.h"

#include "platform/base/home.h"
#include "platform/base/text.h"
#include "platform/com/com_runtime.h"
#include "platform/kernel/file.h"
#include "platform/window/process_identity.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <random>
#include <sstream>
#include <vector>

namespace platform {

namespace {

class CItemMoniker final : public CComObject<IMoniker> {
  public:
    explicit CItemMoniker(std::string name) : name_(std::move(name)) {}
    HRESULT QueryInterface(REFIID iid, void** object) override {
        return QueryInterfaceTable(iid, object, {{IID_IUnknown, this}, {IID_IMoniker, this}});
    }
    HRESULT GetDisplayName(BSTR* name) override {
        // An empty name still yields an allocated, zero-length string, so null here means that the
        // string could not be allocated.
        if (!name)
            return E_POINTER;
        *name = BstrFromUtf8(name_);
        return *name ? S_OK : E_OUTOFMEMORY;
    }

  private:
    std::string name_;
};

/// One registration, a file run/rot/<cookie> of the home:
///     tarnwick-rot 1
///     <pid> <process start> <object id>
///     <display name up to the end of the file>
struct Entry {
    // Comes from the file name and is set in ReadEntries; ParseEntry leaves it at 0.
    DWORD cookie = 0;
    ObjectRef ref;
    std::string name;
};

std::string TableDir() {
    return HomeSubdir("run/rot");
}

std::string EntryPath(DWORD cookie) {
    // Eight hex digits and the terminator fit. Cookie 0x11 becomes "00000011", the exact form
    // ReadEntries accepts.
    char name[16];
    std::snprintf(name, sizeof name, "%08x", cookie);
    return TableDir() + "/" + name;
}

bool ParseEntry(const std::string& text, Entry& entry) {
    std::istringstream in(text);
    std::string magic;
    int version = 0;
    // The single get() consumes just the line end after the id, so a display name that begins with
    // spaces keeps them.
    if (!(in >> magic >> version >> entry.ref.pid >> entry.ref.start >> entry.ref.id) ||
        magic != "tarnwick-rot" || version != 1 || in.get() != '\n')
        return false;
    // Reading up to a zero byte rather than a line end lets the name contain newlines. An empty
    // name is still a valid entry here.
    std::getline(in, entry.name, '\0');
    return true;
}

/// Every registration whose process still runs; the others are removed on the way.
std::vector<Entry> ReadEntries() {
    std::vector<Entry> entries;
    std::string dir = TableDir();
    DIR* listing = opendir(dir.c_str());
    if (!listing)
        return entries;
    while (dirent* item = readdir(listing)) {
        std::string file = item->d_name;
        // Skips "." and ".." as well as the temporary files of WriteEntry, whose names have 11
        // characters. It also guarantees that stoul below gets eight hex digits, which fit 32
        // bits, so it cannot throw.
        if (file.size() != 8 || file.find_first_not_of("0123456789abcdef") != std::string::npos)
            continue;
        std::string text;
        Entry entry;
        entry.cookie = static_cast<DWORD>(std::stoul(file, nullptr, 16));
        // A file that vanished since the listing or does not parse is passed over but left on
        // disk.
        if (!ReadWholeFile(dir + "/" + file, text) || !ParseEntry(text, entry))
            continue;
        // The start value goes along with the pid because the system can give the pid of a
        // finished process to a new one.
        if (!ProcessIdentity::IsAlive(static_cast<int>(entry.ref.pid), entry.ref.start)) {
            unlink((dir + "/" + file).c_str());
            continue;
        }
        entries.push_back(std::move(entry));
    }
    closedir(listing);
    return entries;
}

/// Publishes a registration under a fresh cookie: written aside, then linked into place,
/// which fails rather than replace another registration's file.
bool WriteEntry(const Entry& entry, DWORD& cookie) {
    std::string text = "tarnwick-rot 1\n" + std::to_string(entry.ref.pid) + " " +
                       std::to_string(entry.ref.start) + " " + std::to_string(entry.ref.id) + "\n" +
                       entry.name;
    // The temporary file lies in the same directory because a hard link cannot cross file systems.
    // Readers therefore find a cookie file only once its text is complete.
    std::string temp = TableDir() + "/.new-XXXXXX";
    int fd = mkstemp(temp.data());
    if (fd < 0)
        return false;
    bool written = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    close(fd);
    static thread_local std::mt19937 random{std::random_device{}()};
    bool placed = false;
    for (int attempt = 0; written && !placed && attempt < 16; ++attempt) {
        // The mask clears the top bit and the OR sets the lowest, so a cookie is never 0, the
        // value Revoke rejects. A draw of 0x80000010 becomes 0x10 and then 0x11. A cookie already
        // in use makes link fail, and the loop draws again, up to 16 times.
        cookie = static_cast<DWORD>(random() & 0x7FFFFFFF) | 1;
        placed = link(temp.c_str(), EntryPath(cookie).c_str()) == 0;
    }
    // Removes only the temporary name; after a successful link the contents live on under the
    // cookie's name.
    unlink(temp.c_str());
    return placed;
}

class CRunningObjectTable;

// Walks a snapshot of names taken by EnumRunning, so later registrations and revocations do not
// show up in it.
class CMonikerEnum final : public CComObject<IEnumMoniker> {
  public:
    explicit CMonikerEnum(std::vector<std::string> names) : names_(std::move(names)) {}
    HRESULT QueryInterface(REFIID iid, void** object) override {
        return QueryInterfaceTable(iid, object, {{IID_IUnknown, this}});
    }
    HRESULT Next(ULONG count, IMoniker** monikers, ULONG* fetched) override {
        if (!monikers)
            return E_POINTER;
        ULONG got = 0;
        // Each moniker starts with a count of 0 and gets one reference, which the caller must
        // release. With three names and a count of 2, the first call gives two and S_OK, the
        // second gives one and S_FALSE.
        for (; got < count && next_ < names_.size(); ++got) {
            monikers[got] = new CItemMoniker(names_[next_++]);
            monikers[got]->AddRef();
        }
        if (fetched)
            *fetched = got;
        return got == count ? S_OK : S_FALSE;
    }
    HRESULT Reset() override {
        next_ = 0;
        return S_OK;
    }

  private:
    std::vector<std::string> names_;
    size_t next_ = 0;
};

class CRunningObjectTable final : public IRunningObjectTable {
  public:
    HRESULT QueryInterface(REFIID iid, void** object) override {
        if (!object)
            return E_POINTER;
        *object = nullptr;
        if (iid != IID_IUnknown)
            return E_NOINTERFACE;
        *object = static_cast<IRunningObjectTable*>(this);
        return S_OK;
    }
    // One table per process, never freed.
    ULONG AddRef() override { return 2; }
    ULONG Release() override { return 1; }

    HRESULT Register(DWORD, IUnknown* object, IMoniker* name, DWORD* cookie) override {
        if (!object || !name || !cookie)
            return E_POINTER;
        *cookie = 0;
        Entry entry;
        entry.name = MonikerName(name);
        // Find refuses empty names, so an entry without one could never be looked up.
        if (entry.name.empty())
            return MK_E_SYNTAX;
        // The export comes first because its reference is part of the file's text. If the file
        // cannot be published, the export is released again.
        HRESULT hr = comrt::ExportForSelf(object, entry.ref);
        if (FAILED(hr))
            return hr;
        if (!WriteEntry(entry, *cookie)) {
            comrt::ReleaseExport(entry.ref.id, comrt::Self(), 1);
            return E_FAIL;
        }
        return S_OK;
    }

    HRESULT Revoke(DWORD cookie) override {
        std::string path = EntryPath(cookie);
        std::string text;
        Entry entry;
        if (cookie == 0 || !ReadWholeFile(path, text) || !ParseEntry(text, entry))
            return E_INVALIDARG;
        // Deleting the file decides who revoked: of two callers with the same cookie only one
        // succeeds here, so the export is released at most once.
        if (unlink(path.c_str()) != 0)
            return E_INVALIDARG;
        if (comrt::OwnerOf(entry.ref) == comrt::Self())
            comrt::ReleaseExport(entry.ref.id, comrt::Self(), 1);
        return S_OK;
    }

    HRESULT IsRunning(IMoniker* name) override {
        Entry entry;
        return Find(name, entry) ? S_OK : S_FALSE;
    }

    HRESULT GetObject(IMoniker* name, IUnknown** object) override {
        if (!object)
            return E_POINTER;
        *object = nullptr;
        Entry entry;
        if (!Find(name, entry))
            return MK_E_UNAVAILABLE;
        HRESULT hr = comrt::Import(entry.ref, false, object);
        // Every import failure is reported as if the name were not registered, for instance when
        // the owner exits between the lookup and the import.
        return FAILED(hr) ? MK_E_UNAVAILABLE : S_OK;
    }

    HRESULT EnumRunning(IEnumMoniker** monikers) override {
        if (!monikers)
            return E_POINTER;
        std::vector<std::string> names;
        for (Entry& entry : ReadEntries())
            names.push_back(std::move(entry.name));
        *monikers = new CMonikerEnum(std::move(names));
        (*monikers)->AddRef();
        return S_OK;
    }

  private:
    // Register does not refuse a name already in the table. With duplicates, the first match in
    // directory order wins, and readdir promises no particular order.
    static bool Find(IMoniker* name, Entry& found) {
        std::string wanted = MonikerName(name);
        if (wanted.empty())
            return false;
        for (Entry& entry : ReadEntries()) {
            if (EqualsNoCase(entry.name, wanted)) {
                found = std::move(entry);
                return true;
            }
        }
        return false;
    }
};

} // namespace

std::string MonikerName(IMoniker* moniker) {
    if (!moniker)
        return {};
    BSTR name = nullptr;
    if (FAILED(moniker->GetDisplayName(&name)))
        return {};
    // The text is copied out before the string is freed; the caller of GetDisplayName owns that
    // string.
    std::string text = Utf8FromBstr(name);
    SysFreeString(name);
    return text;
}

HRESULT CreateItemMoniker(const char16_t* delimiter, const char16_t* item, IMoniker** moniker) {
    if (!moniker || !item)
        return E_POINTER;
    // A null delimiter converts to empty text and is allowed, unlike a null item. "!" and "Doc"
    // give the name "!Doc".
    std::string name = Utf8FromBstr(delimiter) + Utf8FromBstr(item);
    *moniker = new CItemMoniker(std::move(name));
    (*moniker)->AddRef();
    return S_OK;
}

HRESULT GetRunningObjectTable(DWORD, IRunningObjectTable** table) {
    if (!table)
        return E_POINTER;
    // Initialisation of a local static runs once even when threads race. The pointer is handed out
    // without AddRef because the table's count is fixed.
    static CRunningObjectTable* shared = new CRunningObjectTable;
    *table = shared;
    return S_OK;
}

} // namespace platform
