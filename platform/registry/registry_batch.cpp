/*
 * Applies a batch of registry keys and values as one unit, in three passes: resolve and check
 * every item, write the Run key's values as files, then write the keys and remaining values in one
 * database transaction. The first pass fills targets_, index for index with the batch, and both
 * later passes read it, so the order is fixed. The file pass records in written_ what it replaced,
 * and a failure in either writing pass uses that record to undo the files.
 */
#include "platform/registry/registry_batch.h"

#include "platform/base/error.h"
#include "platform/base/text.h"
#include "platform/registry/net_services.h"
#include "platform/registry/registry_db.h"
#include "platform/registry/registry_path.h"
#include "platform/registry/registry_store.h"

#include <algorithm>

namespace platform::registry {
namespace {

// True when `names` begins with every name of `prefix` (ASCII case ignored).
bool StartsWithNames(const std::vector<std::string>& names,
                     const std::vector<std::string>& prefix) {
    // The size test comes first because std::equal walks the whole prefix and would read past a
    // shorter list. Equal lists match too.
    return prefix.size() <= names.size() &&
           std::equal(
               prefix.begin(), prefix.end(), names.begin(),
               [](const std::string& a, const std::string& b) { return EqualsNoCase(a, b); });
}

} // namespace

// The database comes last because its transaction covers its own writes, while files must be
// undone by hand. A failure in WriteAutostart restores too, since entries before the failing one
// are already written.
DWORD CRegistryBatch::Write(RegBatchFailure& failure) {
    failure = {};
    if (DWORD error = Check(failure))
        return error;
    if (DWORD error = WriteAutostart(failure)) {
        RestoreAutostart();
        return error;
    }
    if (DWORD error = WriteStore(failure)) {
        RestoreAutostart();
        return error;
    }
    return ERROR_SUCCESS;
}

DWORD CRegistryBatch::Check(RegBatchFailure& failure) {
    targets_.clear();
    for (size_t k = 0; k < batch_.size(); ++k) {
        // Set before the checks, so that each early return below already reports the right item.
        failure = {k, RegBatchFailure::kNoValue};
        const RegBatchKey& key = batch_[k];
        Target target;
        if (DWORD error = CRegistryHandles::Instance().Resolve(key.parent, target.parent))
            return error;
        if (target.parent.readOnly)
            return ERROR_ACCESS_DENIED;
        if (!SplitKeyPath(key.path, target.names))
            return ERROR_INVALID_PARAMETER;
        target.path = JoinKeyPath(target.parent.path, target.names);
        // Measured on the absolute path, so the parent's own depth counts.
        if (KeyDepth(target.path) > kMaxKeyDepth)
            return ERROR_INVALID_PARAMETER;
        for (size_t v = 0; v < key.values.size(); ++v) {
            failure.value = v;
            if (DWORD error = CheckValue(target, key.values[v]))
                return error;
        }
        targets_.push_back(std::move(target));
    }
    return ERROR_SUCCESS;
}

DWORD CRegistryBatch::CheckValue(const Target& target, const RegBatchValue& value) const {
    if (!IsValidValueName(value.name))
        return ERROR_INVALID_PARAMETER;
    if (IsRunKeyPath(target.path))
        return CAutostartValues().Check(value.name, {value.type, value.data});
    if (value.type == REG_DWORD && value.data.size() != sizeof(DWORD))
        return ERROR_INVALID_PARAMETER;
    return ERROR_SUCCESS;
}

// The entries are files: written before the transaction, so that no file is written while
// the registry's write lock is held.
DWORD CRegistryBatch::WriteAutostart(RegBatchFailure& failure) {
    written_.clear();
    for (size_t k = 0; k < batch_.size(); ++k) {
        if (!IsRunKeyPath(targets_[k].path))
            continue;
        for (size_t v = 0; v < batch_[k].values.size(); ++v) {
            const RegBatchValue& value = batch_[k].values[v];
            CAutostartValues::Previous previous;
            DWORD error = CAutostartValues().Set(value.name, {value.type, value.data}, &previous);
            if (error) {
                failure = {k, v};
                return error;
            }
            // Recorded only once Set has succeeded, so the entry that failed is not restored.
            written_.push_back(std::move(previous));
        }
    }
    return ERROR_SUCCESS;
}

DWORD CRegistryBatch::WriteStore(RegBatchFailure& failure) {
    DWORD error = ERROR_SUCCESS;
    CRegistryDb* db = CRegistryDb::ForThread(error);
    if (!db)
        return error;
    bool services = std::any_of(targets_.begin(), targets_.end(), [](const Target& target) {
        return IsAtOrBelow(target.path, kServicesKeyPath);
    });
    if (services)
        CNetServices::Refresh(*db); // a failure leaves the keys as they were
    CRegistryStore store(*db);
    CRegistryTransaction tx(*db, CRegistryDb::TxKind::Write);
    if (tx.Error())
        return tx.Error();
    int64_t id = 0;
    for (size_t k = 0; k < batch_.size(); ++k) {
        failure = {k, RegBatchFailure::kNoValue};
        const Target& target = targets_[k];
        // The handle was resolved before this transaction began and another connection may have
        // changed the store since, so the parent is checked again.
        if (DWORD failed = store.CheckKey(target.parent.id))
            return failed;
        // An export lists a key before the keys below it: such a key is walked from the one
        // before it, so that a deep tree is not walked from the top for every key.
        const Target* previous = k ? &targets_[k - 1] : nullptr;
        bool below = previous && previous->parent.id == target.parent.id &&
                     StartsWithNames(target.names, previous->names);
        // Here id still holds the previous round's key. After names {A, B}, {a, b, C} under the
        // same parent starts at that id with rest {C}, while {A, D} starts at the parent with both
        // names.
        int64_t start = below ? id : target.parent.id;
        std::vector<std::string> rest(target.names.begin() + (below ? previous->names.size() : 0),
                                      target.names.end());
        if (DWORD failed = store.WalkCreating(start, rest, id, nullptr))
            return failed;
        // The Run key itself is still walked, which keeps id right for a following key below it;
        // its values are already files.
        if (IsRunKeyPath(target.path))
            continue;
        for (size_t v = 0; v < batch_[k].values.size(); ++v) {
            failure.value = v;
            const RegBatchValue& value = batch_[k].values[v];
            if (DWORD failed = store.SetValue(id, value.name, {value.type, value.data}))
                return failed;
        }
    }
    // A failed commit belongs to no single item, so the last position is cleared.
    failure = {};
    return tx.Commit();
}

// If an entry holding 1 is written as 2, then 3, written_ holds 1, 2; going backwards puts back 2,
// then 1.
void CRegistryBatch::RestoreAutostart() {
    // Newest first, so that a name written twice ends as it was before the first write.
    for (auto previous = written_.rbegin(); previous != written_.rend(); ++previous)
        CAutostartValues().Restore(*previous);
    written_.clear();
}

} // namespace platform::registry
