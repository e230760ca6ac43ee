// The task's registry record: loading, saving (all values in one transaction) and deleting.
#include "download/task/dm_task.h"

#include "app/lib_registry.h"
#include "app/lib_registry_codec.h"
#include "app/options.h"
#include "app/password_protector.h"
#include "download/task/dm_claim.h"
#include "download/task/dm_index.h"
#include "download/task/dm_texts.h"
#include "platform/base/clock.h"
#include "platform/base/error.h"
#include "platform/kernel/file.h"
#include "platform/registry/registry.h"

#include <cstring>
#include <strings.h>

namespace {

using platform::RegBatchKey;
using platform::RegBatchValue;

RegBatchValue Text(const char* name, const std::string& text) {
    return {name, platform::REG_SZ, text};
}

// Registry numbers are 32 bits wide, so only the low half of a wider value is kept: 5368709120 is
// stored as 1073741824. Save writes the high halves of the two sizes as values of their own.
RegBatchValue Number(const char* name, int64_t value) {
    const auto number = static_cast<uint32_t>(value);
    std::string data(sizeof number, '\0');
    std::memcpy(data.data(), &number, sizeof number);
    return {name, platform::REG_DWORD, data};
}

// Flags are stored as text, not as numbers; OptionalFlag is the reader that matches.
RegBatchValue Flag(const char* name, bool on) {
    return Text(name, lib_registry::EncodeFlag(on));
}

RegBatchValue Time(const char* name, std::time_t time) {
    std::string text;
    lib_registry::EncodeTime(time, text);
    return Text(name, text);
}

// A list is a subkey holding "count" and one text value per entry. An empty list still writes a
// count of 0.
RegBatchKey ListKey(const std::string& path, const std::vector<std::string>& entries) {
    RegBatchKey key{platform::HKEY_CURRENT_USER, path, {}};
    key.values.push_back(Number("count", static_cast<int64_t>(entries.size())));
    for (size_t i = 0; i < entries.size(); ++i)
        key.values.push_back(
            {lib_registry::ListEntryName(static_cast<int>(i)), platform::REG_SZ, entries[i]});
    return key;
}

/// Reads a required number; a missing or damaged one fails the load.
bool Required(CLibRegistry& key, const char* name, int32_t& value) {
    return key.ReadNumber(name, value);
}

// A missing value leaves the member as it was, so what was there before the load acts as the
// default. The step through uint32_t keeps a wider T from sign extension.
template <typename T> void Optional(CLibRegistry& key, const char* name, T& value) {
    int32_t number = 0;
    if (key.ReadNumber(name, number))
        value = static_cast<T>(static_cast<uint32_t>(number));
}

// Joins the two halves that Save wrote: high 1 and low 1073741824 give 5368709120. Without a low
// half the size stays as it was; without a high half that part counts as 0.
void OptionalSize(CLibRegistry& key, const char* low, const char* high, int64_t& size) {
    uint32_t lowPart = 0, highPart = 0;
    if (!key.ReadNumber(low, lowPart))
        return;
    key.ReadNumber(high, highPart);
    size = static_cast<int64_t>((static_cast<uint64_t>(highPart) << 32) | lowPart);
}

void OptionalFlag(CLibRegistry& key, const char* name, bool& value) {
    std::string text;
    if (key.ReadText(name, text))
        value = lib_registry::DecodeFlag(text);
}

} // namespace

// Fills the task from its record. The task's lock is not held over the whole load: LoadValues,
// LoadLists and Validate each take it for their own part. A caller may pass a protector to use for
// the password; otherwise one local to this call serves.
bool CDmTask::Load(const std::string& keyName, CPasswordProtector* protector,
                   platform::HKEY tasksKey) {
    CPasswordProtector own;
    {
        // The record is read as one state: a save of another process lands before or
        // after it, never in the middle.
        platform::RegTransaction tx(platform::RegAccess::Read);
        CLibRegistry key;
        // With an open tasks key the name is looked up below that key, otherwise by the full path
        // below HKEY_CURRENT_USER.
        const bool opened = tasksKey != 0
                                ? key.OpenRead(tasksKey, keyName)
                                : key.OpenRead(platform::HKEY_CURRENT_USER, tasksKeyPath + keyName);
        if (!opened)
            return StoreError(key.GetErrorText());
        // One read for the record and one for its lists; without it each value is read alone.
        key.ReadAllValues(true);
        if (!LoadValues(key, protector ? *protector : own))
            return false;
        LoadLists(key);
    }
    Validate();
    log.UsePath(GetDataPath("log"));
    // Stored as Running: it runs in another process while that holds its claim; else the
    // process that ran it is gone and the task waits for its next run.
    if (status == dm::kRunning && !IsClaimedHere() && !CDmClaim::IsTaken(id))
        status = dm::kWaiting;
    return true;
}

// Splits the record into values it cannot do without (Id, Status, RunMode, URL, LocalFile, Goal)
// and values that may be absent. Id and Status are read into locals first, so the task's number
// and status change only when all the required values are there and the number is positive.
bool CDmTask::LoadValues(CLibRegistry& key, CPasswordProtector& protector) {
    platform::Lock guard(lock);
    int32_t number = 0;
    int32_t state = 0;
    // The chain ends at the first value that fails, so the error text taken from the key belongs
    // to that value.
    if (!Required(key, "Id", number) || !Required(key, "Status", state) ||
        !Required(key, "RunMode", runMode) || !key.ReadText("URL", url) ||
        !key.ReadText("LocalFile", localFile) || !Required(key, "Goal", goal)) {
        lastErrorText = "Damaged task record: " + key.GetErrorText();
        return false;
    }
    if (number <= 0) {
        lastErrorText = "Damaged task record: invalid task number";
        return false;
    }
    id = number;
    status = state;
    if (!key.ReadText("LocalDir", localDir))
        localDir = TheOptions().dmDownloadDirectory;
    OptionalSize(key, "RemoteSize", "RemoteSizeHigh", remoteSize);
    OptionalSize(key, "LocalSize", "LocalSizeHigh", localSize);
    key.ReadText("LastError", lastErrorText);
    Optional(key, "AverageSpeed", averageSpeed);
    Optional(key, "Attempt", attempt);
    Optional(key, "RetryCount", retryCount);
    Optional(key, "RecoverySeconds", recoverySeconds);
    // Optional leaves its target alone when the value is missing. Without this reset, a reload of
    // a record that has no Revision would keep the number of the earlier load.
    revision = 0;
    Optional(key, "Revision", revision);
    key.ReadTime("RemoteFileTime", remoteFileTime);
    key.ReadTime("TimeToRun", timeToRun);
    OptionalFlag(key, "Anonymous", anonymous);
    OptionalFlag(key, "ChooseBestSite", chooseBestSite);
    OptionalFlag(key, "InformUser", informUser);
    key.ReadText("User", user);
    std::string stored;
    // Cleared before the password is read, so that sealed text from an earlier load cannot be
    // written back by Save.
    sealedPassword.clear();
    if (!key.ReadText("Password", stored))
        return true;
    if (stored.empty()) {
        password.clear(); // no key to read for a task without a password
    } else if (!protector.Unprotect(stored, password)) {
        // The run fails its login and says so; the stored text waits for its key.
        password.clear();
        sealedPassword = stored;
    }
    return true;
}

void CDmTask::LoadLists(CLibRegistry& key) {
    // The lists are read from the registry into locals without the task's lock, which is then held
    // only to put them in place. SetUrls drops duplicates and leaves each mirror untested.
    std::vector<std::string> read, chosen;
    key.ReadList("Alternative URLs", read);
    key.ReadList("Zip Selected", chosen);
    {
        platform::Lock guard(lock);
        zipSelected = chosen;
        alternativeUrls.SetUrls(read);
    }
    LoadZipMembers();
}

// Brings values that were read but make no sense into range: a status of 9 becomes kError, a run
// mode of 5 becomes kScheduled. The range checks rely on the enum values being contiguous, with
// kCreated and kStopped as the ends.
void CDmTask::Validate() {
    platform::Lock guard(lock);
    if (status < dm::kCreated || status > dm::kStopped)
        status = dm::kError;
    if (runMode < dm::kImmediate || runMode > dm::kScheduled)
        runMode = dm::kScheduled;
    // Only the text after the last separator of either kind stays, so "..\x\a.zip" becomes "a.zip"
    // and directories come from localDir alone. A name that ends in a separator becomes empty.
    const size_t cut = localFile.find_last_of("\\/");
    if (cut != std::string::npos)
        localFile.erase(0, cut + 1);
}

// Works in three steps: it copies the members into a batch under the lock, writes the batch in one
// transaction without holding that lock, and takes the lock again to note the new revision. A
// change made to the members after the first step is not part of this save.
bool CDmTask::Save() {
    RegBatchKey task{platform::HKEY_CURRENT_USER, KeyPath(), {}};
    std::vector<RegBatchKey> batch;
    std::string storedPassword;
    std::string indexedUrl, indexedFile;
    {
        platform::Lock guard(lock);
        if (password.empty()) {
            // A password that could not be unsealed on load is empty in memory. Its stored text is
            // written back here, so saving such a task does not lose it.
            storedPassword = sealedPassword;
        } else if (password == COptions::kDefaultDmPassword) {
            // The customary anonymous address is public, no secret: kept as it is, so that
            // the common task costs no key file and no cipher (a script adding thousands).
            storedPassword = password;
        } else if (!CPasswordProtector().Protect(password, storedPassword,
                                                 CPasswordProtector::KeyCreation::WhenMissing)) {
            lastErrorText = "The password cannot be protected";
            return false;
        }
        task.values = {Number("Id", id),
                       Number("Status", status),
                       Number("RunMode", runMode),
                       Text("URL", url),
                       Text("LocalDir", localDir),
                       Text("LocalFile", localFile),
                       Number("Goal", goal),
                       Number("RemoteSize", remoteSize),
                       Number("LocalSize", localSize),
                       // The high halves of sizes past 4 GB; records without them hold
                       // sizes that fit 32 bits.
                       Number("RemoteSizeHigh", remoteSize >> 32),
                       Number("LocalSizeHigh", localSize >> 32),
                       Text("LastError", lastErrorText),
                       Number("AverageSpeed", averageSpeed),
                       Number("Attempt", attempt),
                       Number("RetryCount", retryCount),
                       Number("RecoverySeconds", recoverySeconds),
                       Time("RemoteFileTime", remoteFileTime),
                       Time("TimeToRun", timeToRun),
                       Flag("Anonymous", anonymous),
                       Text("User", user),
                       Text("Password", storedPassword),
                       Flag("ChooseBestSite", chooseBestSite),
                       Flag("InformUser", informUser)};
        // The task's own key has to be the first in the batch, because its Revision is added later
        // through batch[0].
        batch.push_back(task);
        batch.push_back(ListKey(task.path + "\\Zip Selected", zipSelected));
        batch.push_back(ListKey(task.path + "\\Alternative URLs", alternativeUrls.Urls()));
        indexedUrl = url;
        // Without a file name, indexedFile stays empty and only the URL is given to the index as
        // known.
        if (!localFile.empty())
            indexedFile = dm_index::FileName(localDir, localFile);
    }
    // The transaction is opened before the revision check and lasts until the write is committed.
    // If the check came first, another process could save between the two and its record would be
    // overwritten.
    platform::RegTransaction tx(platform::RegAccess::All);
    if (tx.Error() != platform::ERROR_SUCCESS)
        return StoreError(platform::ErrorText(tx.Error()));
    if (!MayWriteRecord())
        return false;
    // One number goes both into the record's Revision and into the change count under "Main", in
    // the same batch, so the two are stored together.
    const uint32_t changes = dm_index::NextChange(ManagerKeyPath());
    batch[0].values.push_back(Number("Revision", changes));
    batch.push_back({platform::HKEY_CURRENT_USER, ManagerKeyPath() + "\\Main",
                     {Number(dm_index::kChanges, changes)}});
    dm_index::AddEntries(ManagerKeyPath(), id, indexedUrl, indexedFile, batch);
    // The commit is tried only after the whole batch was written. A failure of either step ends in
    // the same error path, with the revision in memory unchanged.
    platform::DWORD result = platform::RegWriteBatch(batch);
    if (result == platform::ERROR_SUCCESS)
        result = tx.Commit();
    if (result != platform::ERROR_SUCCESS)
        return StoreError(platform::ErrorText(result));
    platform::Lock guard(lock);
    // Set only after the commit. Had it moved earlier, a failed save would leave a revision that
    // the record does not have, and the next MayWriteRecord would refuse.
    revision = changes;
    return true;
}

// Decides whether this process may overwrite the record; Save calls it inside its transaction.
// Holding the claim is enough by itself, and a claim held elsewhere forbids the write. With no
// claim at all the revisions decide: if two processes loaded revision 12 and one has saved 13, the
// other finds 13 against its 12 and is refused until it loads the record again.
bool CDmTask::MayWriteRecord() {
    if (IsClaimedHere())
        return true;
    if (CDmClaim::IsTaken(id))
        return StoreError("The task is being downloaded by another process");
    CLibRegistry key;
    uint32_t stored = 0;
    if (!key.OpenRead(platform::HKEY_CURRENT_USER, KeyPath()) || !key.ReadNumber("Revision", stored))
        return true; // a new record, or one of an earlier version
    if (stored != GetRevision())
        return StoreError("The task was changed by another process");
    return true;
}

// Changes one value in place instead of saving the whole task. Revision is not touched, so Refresh
// in another process sees no change. If the key cannot be opened, only the member in memory
// changes.
void CDmTask::ClearChooseBestSite() {
    {
        platform::Lock guard(lock);
        chooseBestSite = false;
    }
    CLibRegistry key;
    if (key.Open(platform::HKEY_CURRENT_USER, KeyPath(), false, false))
        key.WriteText("ChooseBestSite", lib_registry::EncodeFlag(false));
}

// Writes just the speed and the attempt count, without the revision check of Save and without a
// new Revision. The record must exist already, or opening it fails.
bool CDmTask::SaveAttemptInfo() {
    CLibRegistry key;
    if (!key.Open(platform::HKEY_CURRENT_USER, KeyPath(), false, false))
        return StoreError(key.GetErrorText());
    // Held over both writes, so that the speed and the attempt stored come from the same moment.
    platform::Lock guard(lock);
    if (!key.WriteNumber("AverageSpeed", averageSpeed) || !key.WriteNumber("Attempt", attempt)) {
        lastErrorText = key.GetErrorText();
        return false;
    }
    return true;
}

// Ends the worker first, then removes the record, its index entries and the files. The result
// tells only how the removal of the record went; the data files and the log are deleted in either
// case.
bool CDmTask::Delete() {
    SetStatus(dm::kError);
    EndWorker();
    bool ok = true;
    std::string indexedUrl, indexedFile;
    {
        // The index entries are found by URL and file name, so both are copied before the record
        // goes.
        platform::Lock guard(lock);
        indexedUrl = url;
        indexedFile = dm_index::FileName(localDir, localFile);
    }
    {
        platform::RegTransaction tx(platform::RegAccess::All);
        CLibRegistry key;
        // A record that is not there counts as deleted, so deleting a task that was never saved
        // succeeds.
        if (!key.DeleteKeyTree(platform::HKEY_CURRENT_USER, KeyPath()) &&
            key.GetErrorCode() != platform::ERROR_FILE_NOT_FOUND)
            ok = StoreError(key.GetErrorText());
        // The index entries go in the same transaction as the record. When the record could not be
        // deleted, they stay too and nothing is committed.
        if (ok) {
            dm_index::RemoveEntries(ManagerKeyPath(), id, indexedUrl, indexedFile);
            tx.Commit();
        }
    }
    platform::DeleteFile(GetDataPath("zh"));
    platform::DeleteFile(GetDataPath("dat"));
    log.Delete();
    return ok;
}
