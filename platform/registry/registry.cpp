#include "platform/registry/registry.h"

#include "platform/base/error.h"
#include "platform/base/home.h"
#include "platform/base/text.h"
#include "platform/registry/autostart_values.h"
#include "platform/registry/modem_keys.h"
#include "platform/registry/net_services.h"
#include "platform/registry/perf_roots.h"
#include "platform/registry/registry_batch.h"
#include "platform/registry/registry_db.h"
#include "platform/registry/registry_handles.h"
#include "platform/registry/registry_path.h"
#include "platform/registry/registry_store.h"

#include <cstring>
#include <optional>

namespace platform {
namespace {

using namespace registry;
using TxKind = CRegistryDb::TxKind;

// Success is recorded too, so a call that works overwrites the error of an earlier one.
DWORD Done(DWORD code) {
    SetLastError(code);
    return code;
}

// The roots that live in the database; DeleteKey uses this to keep them from being deleted.
bool IsRoot(const KeyRef& ref) {
    return ref.id == kCurrentUserId || ref.id == kLocalMachineId || ref.id == kUsersId;
}

// The key, its connection and the open transaction of one operation on an open handle.
class COperation {
  public:
    /// For operations on the values of an open key.
    DWORD Start(HKEY key, TxKind kind) {
        // Start records no target path and asks for no refresh, so it suits work on a key that is
        // already open. Operations that must first see the interface or counter name keys brought
        // up to date go through StartBelow.
        if (DWORD error = CRegistryHandles::Instance().Resolve(key, ref_))
            return error;
        // Refused before a connection is taken, so a write through a read-only handle never waits
        // for the database.
        if (kind == TxKind::Write && ref_.readOnly)
            return ERROR_ACCESS_DENIED;
        // The Run key's values are files: writing them needs no write lock on the database
        // (and no file is written while that lock is held).
        return Connect(IsRunKeyPath(ref_.path) ? TxKind::Read : kind);
    }

    /// For operations that name a path below an open key: `access` is what the operation
    /// may do, `first` the transaction it begins with (a write may start with a look).
    DWORD StartBelow(HKEY key, const std::string& path, TxKind access, TxKind first) {
        if (DWORD error = CRegistryHandles::Instance().Resolve(key, ref_))
            return error;
        if (!SplitKeyPath(path, names_))
            return ERROR_INVALID_PARAMETER;
        if (access == TxKind::Write && ref_.readOnly)
            return ERROR_ACCESS_DENIED;
        target_ = JoinKeyPath(ref_.path, names_);
        return Connect(first, IsAtOrBelow(target_, kServicesKeyPath),
                       IsAtOrBelow(target_, kPerfNamesKeyPath));
    }
    DWORD StartBelow(HKEY key, const std::string& path, TxKind kind) {
        return StartBelow(key, path, kind, kind);
    }

    // The order matters: connection, store, refreshes, transaction, key check. After an error the
    // operation must be dropped, since the store or the transaction may not have been set up.
    DWORD Connect(TxKind kind, bool refreshServices = false, bool refreshPerfNames = false) {
        DWORD error = ERROR_SUCCESS;
        db_ = CRegistryDb::ForThread(error);
        if (!db_)
            return error;
        store_.emplace(*db_);
        // A failed refresh leaves the keys as they were.
        if (refreshServices) {
            // The result is dropped on purpose: a read of the registry should still work when the
            // interfaces cannot be synchronised.
            CNetServices::Refresh(*db_);
            // Only a look at the modem keys themselves makes them: the Services key's
            // own listing stays the adapters'.
            if (IsAtOrBelow(target_, kModemClassKeyPath))
                CModemKeys::Refresh(*db_);
        }
        if (refreshPerfNames)
            CPerfRoots::RefreshNames(*db_);
        // Opened after the refreshes, because those run write transactions of their own on the
        // same connection.
        tx_.emplace(*db_, kind);
        if (tx_->Error())
            return tx_->Error();
        // A handle can outlive its key, for example after another handle was used to delete it, so
        // the id is checked before it is used.
        return store_->CheckKey(ref_.id);
    }

    /// Ends the read transaction and begins a write one on the same key.
    DWORD StartWriting() {
        tx_.emplace(*db_, TxKind::Write); // the read one ends first
        if (tx_->Error())
            return tx_->Error();
        return store_->CheckKey(ref_.id);
    }

    // Valid only after a start that succeeded. The error must be passed on, because the change is
    // not certain to be stored until this returns success.
    DWORD Commit() { return tx_->Commit(); }

    CRegistryDb& Db() { return *db_; }
    CRegistryStore& Store() { return *store_; }
    const KeyRef& Ref() const { return ref_; }
    const std::vector<std::string>& Names() const { return names_; }
    const std::string& Target() const { return target_; }

  private:
    KeyRef ref_;
    std::vector<std::string> names_;
    std::string target_;
    // Borrowed from the thread's connection and not freed here, so that connection must stay with
    // the thread while an operation is running.
    CRegistryDb* db_ = nullptr;
    std::optional<CRegistryStore> store_;
    // Declared last so that it is destroyed first, while the store and the other members still
    // exist.
    std::optional<CRegistryTransaction> tx_;
};

// The key of a handle when it is one of the virtual performance keys.
bool VirtualKey(HKEY key, KeyRef& ref) {
    // A handle that cannot be resolved also gives false. The caller then goes on to COperation,
    // which resolves it again and reports the error.
    return CRegistryHandles::Instance().Resolve(key, ref) == ERROR_SUCCESS &&
           CPerfRoots::IsVirtual(ref.id);
}

DWORD CheckValueName(const std::string& name) {
    return IsValidValueName(name) ? ERROR_SUCCESS : ERROR_INVALID_PARAMETER;
}

DWORD ReadValue(HKEY key, const std::string& name, RegValue& value) {
    if (DWORD error = CheckValueName(name))
        return error;
    // Virtual keys have no rows in the database, so they must be sorted out before COperation
    // checks the id there.
    KeyRef virtualKey;
    if (VirtualKey(key, virtualKey))
        return CPerfRoots::Read(virtualKey, name, value);
    COperation op;
    if (DWORD error = op.Start(key, TxKind::Read))
        return error;
    // The operation is started even for the Run key, so that reading through a handle to a deleted
    // key fails as it does for other keys.
    if (IsRunKeyPath(op.Ref().path))
        return CAutostartValues().Get(name, value);
    return op.Store().GetValue(op.Ref().id, name, value);
}

DWORD WriteValue(HKEY key, const std::string& name, const RegValue& value) {
    if (DWORD error = CheckValueName(name))
        return error;
    // Keeps a value of this type at the size RegGetDword expects; the data of other types is
    // stored as given.
    if (value.type == REG_DWORD && value.data.size() != sizeof(DWORD))
        return ERROR_INVALID_PARAMETER;
    COperation op;
    if (DWORD error = op.Start(key, TxKind::Write))
        return error;
    // Returns without Commit, because Start opened a mere read transaction for this key and the
    // value goes to a file.
    if (IsRunKeyPath(op.Ref().path))
        return CAutostartValues().Set(name, value);
    if (DWORD error = op.Store().SetValue(op.Ref().id, name, value))
        return error;
    return op.Commit();
}

// Needs size whenever data is given; RegQueryValue checks that. The type is filled in even when
// the buffer turns out too small.
DWORD CopyOut(const RegValue& value, DWORD* type, void* data, DWORD* size) {
    if (type)
        *type = value.type;
    DWORD needed = static_cast<DWORD>(value.data.size());
    // Without a buffer this is a question for the size, or for the existence and type alone if
    // size is null as well.
    if (!data) {
        if (size)
            *size = needed;
        return ERROR_SUCCESS;
    }
    // Nothing is copied in part: the caller learns the needed size and can ask again with a larger
    // buffer.
    if (*size < needed) {
        *size = needed;
        return ERROR_MORE_DATA;
    }
    if (needed)
        std::memcpy(data, value.data.data(), needed);
    // A string stored without a final zero gets one if there is room. For "abc" a buffer of 4
    // receives the zero and size becomes 4, while a buffer of 3 receives just the letters and size
    // stays 3. The size question also answers 3, so callers should allow one byte more.
    bool terminated = !value.data.empty() && value.data.back() == '\0';
    if (value.type == REG_SZ && !terminated && *size > needed)
        static_cast<char*>(data)[needed++] = '\0';
    *size = needed;
    return ERROR_SUCCESS;
}

// Deleting the Run key (or a key above it) deletes its values, which live as files.
void ForgetRunValues(const std::string& deleted) {
    // The order of the arguments asks whether the Run key lies at or below the deleted key, not
    // the reverse. Deleting a key beneath the Run key leaves the files alone.
    if (IsAtOrBelow(kRunKeyPath, deleted))
        CAutostartValues().DeleteAll();
}

// KeyOnly refuses a key that has visible sub-keys; Tree takes them along.
enum class DeleteMode { KeyOnly, Tree };

DWORD DeleteKey(HKEY parent, const std::string& path, DeleteMode mode) {
    COperation op;
    if (DWORD error = op.StartBelow(parent, path, TxKind::Write))
        return error;
    // The root test needs an empty path, since any name would lead below the root. The second test
    // protects the classes key and the keys above it, whose deletion would take it along; keys
    // below it may be deleted.
    if ((op.Names().empty() && IsRoot(op.Ref())) || IsAtOrBelow(kClassesKeyPath, op.Target()))
        return ERROR_ACCESS_DENIED;
    int64_t id = 0;
    if (DWORD error = op.Store().Walk(op.Ref().id, op.Names(), id))
        return error;
    if (mode == DeleteMode::KeyOnly) {
        bool any = false;
        // Hidden sub-keys do not count, so a key that looks empty to the caller can be deleted.
        if (DWORD error = op.Store().HasVisibleChildren(id, any))
            return error;
        if (any)
            return ERROR_ACCESS_DENIED;
    }
    if (DWORD error = op.Store().DeleteSubtree(id))
        return error;
    if (DWORD error = op.Commit())
        return error;
    // The files go only after the commit has succeeded. Done earlier, a failed commit would leave
    // the key in place with its values lost, and files would be touched while the write lock is
    // held.
    ForgetRunValues(op.Target());
    return ERROR_SUCCESS;
}

enum class ListWhat { Keys, Values };

DWORD List(HKEY key, ListWhat what, std::vector<std::string>& names) {
    names.clear();
    KeyRef virtualKey;
    if (VirtualKey(key, virtualKey))
        return what == ListWhat::Keys ? CPerfRoots::KeyNames(virtualKey, names)
                                      : CPerfRoots::ValueNames(virtualKey, names);
    COperation op;
    // An empty path through StartBelow, and not Start, so that listing the Services key or a key
    // below it first brings the interfaces up to date.
    if (DWORD error = op.StartBelow(key, "", TxKind::Read))
        return error;
    if (what == ListWhat::Keys)
        return op.Store().ChildNames(op.Ref().id, names);
    if (IsRunKeyPath(op.Ref().path))
        return CAutostartValues().List(names);
    return op.Store().ValueNames(op.Ref().id, names);
}

} // namespace

struct RegConnection::Held {
    std::unique_ptr<CRegistryDb> db;
};

// Defaulted here and not at the declaration, because destroying or moving the held connection
// needs the complete type Held.
RegConnection::RegConnection() = default;
RegConnection::RegConnection(RegConnection&&) noexcept = default;
RegConnection& RegConnection::operator=(RegConnection&&) noexcept = default;
RegConnection::~RegConnection() = default;

// Takes the connection away from the calling thread, to be handed to RegAdoptThreadConnection. The
// result may hold no connection, and adopting it then does nothing.
RegConnection RegTakeThreadConnection() {
    RegConnection connection;
    connection.held_ = std::make_unique<RegConnection::Held>();
    connection.held_->db = CRegistryDb::TakeFromThread();
    return connection;
}

// Taken by value, so the caller gives up ownership; an object that is empty or was moved from is
// ignored.
void RegAdoptThreadConnection(RegConnection connection) {
    if (connection.held_ && connection.held_->db)
        CRegistryDb::GiveToThread(std::move(connection.held_->db));
}

// The handle remembers the access: one opened with RegAccess::Read is refused by later writes with
// ERROR_ACCESS_DENIED. Virtual keys are read-only whatever access is asked for. On failure the
// result is 0.
DWORD RegOpenKey(HKEY parent, const std::string& path, RegAccess access, HKEY* result) {
    if (!result)
        return Done(ERROR_INVALID_PARAMETER);
    *result = 0;
    KeyRef virtualKey;
    if (VirtualKey(parent, virtualKey)) {
        std::vector<std::string> names;
        if (!SplitKeyPath(path, names))
            return Done(ERROR_INVALID_PARAMETER);
        KeyRef opened;
        if (DWORD error = CPerfRoots::Open(virtualKey, names, opened))
            return Done(error);
        *result = CRegistryHandles::Instance().Add(opened);
        return Done(ERROR_SUCCESS);
    }
    COperation op;
    if (DWORD error = op.StartBelow(parent, path, TxKind::Read))
        return Done(error);
    int64_t id = 0;
    if (DWORD error = op.Store().Walk(op.Ref().id, op.Names(), id))
        return Done(error);
    *result = CRegistryHandles::Instance().Add({id, access == RegAccess::Read, op.Target()});
    return Done(ERROR_SUCCESS);
}

// Creates what is missing of the operation's path, in a write transaction.
DWORD CreateMissingKeys(COperation& op, int64_t& id, bool& made) {
    if (DWORD error = op.StartWriting())
        return error;
    if (DWORD error = op.Store().WalkCreating(op.Ref().id, op.Names(), id, &made))
        return error;
    return op.Commit();
}

DWORD RegCreateKey(HKEY parent, const std::string& path, HKEY* result, bool* created) {
    if (!result)
        return Done(ERROR_INVALID_PARAMETER);
    *result = 0;
    // Most keys asked for exist already: they are found in a read, which neither takes the
    // write lock nor waits for another writer's.
    COperation op;
    if (DWORD error = op.StartBelow(parent, path, TxKind::Write, TxKind::Read))
        return Done(error);
    if (KeyDepth(op.Target()) > kMaxKeyDepth)
        return Done(ERROR_INVALID_PARAMETER);
    int64_t id = 0;
    bool made = false;
    DWORD error = op.Store().Walk(op.Ref().id, op.Names(), id);
    if (error == ERROR_FILE_NOT_FOUND) // missing, or hidden: to be made an ordinary key
        error = CreateMissingKeys(op, id, made);
    if (error)
        return Done(error);
    if (created)
        *created = made;
    *result = CRegistryHandles::Instance().Add({id, false, op.Target()});
    return Done(ERROR_SUCCESS);
}

DWORD RegCloseKey(HKEY key) {
    return Done(CRegistryHandles::Instance().Close(key));
}

DWORD RegSetValue(HKEY key, const std::string& name, DWORD type, const void* data, DWORD size) {
    if (!data && size)
        return Done(ERROR_INVALID_PARAMETER);
    // Built with an explicit size, so zero bytes inside the data are kept.
    RegValue value{type, size ? std::string(static_cast<const char*>(data), size) : std::string()};
    return Done(WriteValue(key, name, value));
}

DWORD RegQueryValue(HKEY key, const std::string& name, DWORD* type, void* data, DWORD* size) {
    // Both may be null together, which just asks whether the value exists.
    if (data && !size)
        return Done(ERROR_INVALID_PARAMETER);
    RegValue value;
    if (DWORD error = ReadValue(key, name, value))
        return Done(error);
    return Done(CopyOut(value, type, data, size));
}

DWORD RegGetString(HKEY key, const std::string& name, std::string& result) {
    RegValue value;
    if (DWORD error = ReadValue(key, name, value))
        return Done(error);
    if (value.type != REG_SZ)
        return Done(ERROR_INVALID_DATA);
    // Cuts at the first zero, so a value stored with its terminator reads the same as one without.
    // When there is no zero, find gives npos and the whole string is taken.
    result = value.data.substr(0, value.data.find('\0'));
    return Done(ERROR_SUCCESS);
}

DWORD RegGetDword(HKEY key, const std::string& name, DWORD& result) {
    RegValue value;
    if (DWORD error = ReadValue(key, name, value))
        return Done(error);
    // The size is checked and not the type, so four bytes of REG_BINARY are accepted as well.
    if (value.data.size() != sizeof(DWORD))
        return Done(ERROR_INVALID_DATA);
    std::memcpy(&result, value.data.data(), sizeof(DWORD));
    return Done(ERROR_SUCCESS);
}

// Takes a value of any type and returns its bytes as stored, for a string including a stored
// terminator.
DWORD RegGetBinary(HKEY key, const std::string& name, std::vector<uint8_t>& result) {
    RegValue value;
    if (DWORD error = ReadValue(key, name, value))
        return Done(error);
    result.assign(value.data.begin(), value.data.end());
    return Done(ERROR_SUCCESS);
}

DWORD RegGetMultiString(HKEY key, const std::string& name, std::vector<std::string>& result) {
    RegValue value;
    if (DWORD error = ReadValue(key, name, value))
        return Done(error);
    if (value.type != REG_MULTI_SZ)
        return Done(ERROR_INVALID_DATA);
    // Cleared only after the checks, so the caller's list survives a failed read.
    result.clear();
    // Strings each end with a zero; an empty string (the second zero) ends the list.
    for (size_t start = 0; start < value.data.size();) {
        // For the bytes "ab", 0, "c", 0, 0 the first pass finds the zero at 2 and goes on at 3,
        // the second finds it at 4, and at 5 the zero is at the start itself, which ends the list.
        size_t end = value.data.find('\0', start);
        if (end == start)
            break;
        result.push_back(value.data.substr(start, end - start));
        // A last string without its zero is still accepted and reaches to the end of the data.
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return Done(ERROR_SUCCESS);
}

DWORD RegSetString(HKEY key, const std::string& name, const std::string& value) {
    // A zero inside would be stored, but RegGetString would cut the value there when reading it
    // back.
    if (value.find('\0') != std::string::npos)
        return Done(ERROR_INVALID_PARAMETER);
    return Done(WriteValue(key, name, {REG_SZ, value}));
}

DWORD RegSetDword(HKEY key, const std::string& name, DWORD value) {
    // The bytes are kept in the machine's own order, which RegGetDword relies on when it copies
    // them back.
    std::string bytes(sizeof(DWORD), '\0');
    std::memcpy(bytes.data(), &value, sizeof(DWORD));
    return Done(WriteValue(key, name, {REG_DWORD, bytes}));
}

DWORD RegSetBinary(HKEY key, const std::string& name, const std::vector<uint8_t>& value) {
    return Done(WriteValue(key, name, {REG_BINARY, std::string(value.begin(), value.end())}));
}

DWORD RegSetMultiString(HKEY key, const std::string& name, const std::vector<std::string>& value) {
    std::string bytes;
    for (const std::string& item : value) {
        // An empty string would end the list early when read back.
        if (item.empty() || item.find('\0') != std::string::npos)
            return Done(ERROR_INVALID_PARAMETER);
        bytes += item;
        bytes += '\0';
    }
    // The closing empty string. An empty list is thus stored as a single zero and read back as
    // empty.
    bytes += '\0';
    return Done(WriteValue(key, name, {REG_MULTI_SZ, bytes}));
}

DWORD RegEnumKey(HKEY key, DWORD index, std::string& name) {
    KeyRef virtualKey;
    if (VirtualKey(key, virtualKey)) {
        std::vector<std::string> names;
        CPerfRoots::KeyNames(virtualKey, names);
        if (index >= names.size())
            return Done(ERROR_NO_MORE_ITEMS);
        name = names[index];
        return Done(ERROR_SUCCESS);
    }
    COperation op;
    // Uses StartBelow for the same reason as List: the sub-keys must be current before they are
    // counted.
    if (DWORD error = op.StartBelow(key, "", TxKind::Read))
        return Done(error);
    return Done(op.Store().ChildAt(op.Ref().id, index, name));
}

DWORD RegEnumValue(HKEY key, DWORD index, std::string& name, DWORD* type) {
    KeyRef virtualKey;
    if (VirtualKey(key, virtualKey)) {
        std::vector<std::string> names;
        // The names are built anew from the lines that are up at each call, so an index may mean
        // another value once a line has come or gone. RegListValues gives them all from one
        // moment.
        CPerfRoots::ValueNames(virtualKey, names);
        if (index >= names.size())
            return Done(ERROR_NO_MORE_ITEMS);
        name = names[index];
        // StatData is the one virtual key that lists values, and Read gives those as REG_DWORD.
        if (type)
            *type = REG_DWORD;
        return Done(ERROR_SUCCESS);
    }
    COperation op;
    if (DWORD error = op.Start(key, TxKind::Read))
        return Done(error);
    if (!IsRunKeyPath(op.Ref().path)) {
        DWORD found = REG_NONE;
        // The type goes through a local variable, so the caller's is left alone when the index is
        // past the end.
        DWORD error = op.Store().ValueAt(op.Ref().id, index, name, found);
        if (!error && type)
            *type = found;
        return Done(error);
    }
    std::vector<std::string> names;
    // The values of the Run key are files and not rows, so the index counts within their list.
    CAutostartValues().List(names);
    if (index >= names.size())
        return Done(ERROR_NO_MORE_ITEMS);
    name = names[index];
    if (type)
        *type = REG_SZ;
    return Done(ERROR_SUCCESS);
}

DWORD RegListKeys(HKEY key, std::vector<std::string>& names) {
    return Done(List(key, ListWhat::Keys, names));
}

DWORD RegListValues(HKEY key, std::vector<std::string>& names) {
    return Done(List(key, ListWhat::Values, names));
}

DWORD RegGetAllValues(HKEY key, std::vector<RegNamedValue>& values) {
    values.clear();
    KeyRef virtualKey;
    if (VirtualKey(key, virtualKey))
        return Done(ERROR_INVALID_PARAMETER);
    COperation op;
    if (DWORD error = op.Start(key, TxKind::Read))
        return Done(error);
    if (IsRunKeyPath(op.Ref().path))
        return Done(ERROR_INVALID_PARAMETER);
    std::vector<std::pair<std::string, RegValue>> stored;
    if (DWORD error = op.Store().AllValues(op.Ref().id, stored))
        return Done(error);
    values.reserve(stored.size());
    for (auto& [name, value] : stored)
        values.push_back({std::move(name), value.type, std::move(value.data)});
    return Done(ERROR_SUCCESS);
}

DWORD RegGetSubKeyValues(HKEY key, std::vector<RegSubKeyValue>& values) {
    values.clear();
    KeyRef virtualKey;
    if (VirtualKey(key, virtualKey))
        return Done(ERROR_INVALID_PARAMETER);
    COperation op;
    if (DWORD error = op.Start(key, TxKind::Read))
        return Done(error);
    // The Run key's values are files, not rows.
    if (IsRunKeyPath(op.Ref().path + "\\Run"))
        return Done(ERROR_INVALID_PARAMETER);
    std::vector<CRegistryStore::SubKeyValue> stored;
    if (DWORD error = op.Store().SubKeyValues(op.Ref().id, stored))
        return Done(error);
    values.reserve(stored.size());
    for (auto& sub : stored) {
        values.push_back({std::move(sub.keyName),
                          {std::move(sub.name), sub.value.type, std::move(sub.value.data)}});
    }
    return Done(ERROR_SUCCESS);
}

DWORD RegWriteBatch(const std::vector<RegBatchKey>& batch, RegBatchFailure* failure) {
    // Takes the details of a failure when the caller does not want them, as Write needs an object
    // to fill.
    RegBatchFailure ignored;
    return Done(CRegistryBatch(batch).Write(failure ? *failure : ignored));
}

RegTransaction::RegTransaction(RegAccess access) {
    CRegistryDb* db = CRegistryDb::ForThread(error_);
    if (!db) {
        SetLastError(error_);
        return;
    }
    error_ = Done(db->Begin(access == RegAccess::All ? TxKind::Write : TxKind::Read));
    open_ = error_ == ERROR_SUCCESS;
}

RegTransaction::~RegTransaction() {
    DWORD error = ERROR_SUCCESS;
    if (open_)
        if (CRegistryDb* db = CRegistryDb::ForThread(error))
            db->Rollback();
}

DWORD RegTransaction::Commit() {
    if (!open_)
        return Done(error_ ? error_ : ERROR_INVALID_HANDLE);
    open_ = false;
    DWORD error = ERROR_SUCCESS;
    CRegistryDb* db = CRegistryDb::ForThread(error);
    if (!db)
        return Done(error);
    return Done(db->Commit());
}

DWORD RegDeleteValue(HKEY key, const std::string& name) {
    if (DWORD error = CheckValueName(name))
        return Done(error);
    COperation op;
    if (DWORD error = op.Start(key, TxKind::Write))
        return Done(error);
    // As in WriteValue, the Run key's value is a file and there is no write transaction to commit.
    if (IsRunKeyPath(op.Ref().path))
        return Done(CAutostartValues().Delete(name));
    if (DWORD error = op.Store().DeleteValue(op.Ref().id, name))
        return Done(error);
    return Done(op.Commit());
}

DWORD RegDeleteKey(HKEY parent, const std::string& path) {
    return Done(DeleteKey(parent, path, DeleteMode::KeyOnly));
}

DWORD RegDeleteTree(HKEY parent, const std::string& path) {
    return Done(DeleteKey(parent, path, DeleteMode::Tree));
}

std::string RegistryPath() {
    return HomeDir() + "/registry.db";
}

std::string RegistryOpenError() {
    return CurrentOpenError();
}

// Affects the lines as well as the Services key, because ListLines and PppInterfaceNames ask the
// same SourceDir.
void SetNetInterfaceSource(const std::string& dir) {
    SetNetInterfaceSourceDir(dir);
}

} // namespace platform
