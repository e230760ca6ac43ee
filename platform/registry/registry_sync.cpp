/*
 * Brings keys into line by a read-only comparison first, then a writing pass if that found a
 * difference.
 */
#include "platform/registry/registry_sync.h"

#include "platform/base/error.h"
#include "platform/registry/registry_db.h"

namespace platform::registry {

DWORD SyncWhenDiffers(CRegistryDb& db, const SyncPass& pass) {
    {
        CRegistryTransaction look(db, CRegistryDb::TxKind::Read);
        if (look.Error())
            return look.Error();
        bool differs = false;
        if (DWORD error = pass(false, differs))
            return error;
        if (!differs)
            return ERROR_SUCCESS;
    }
    CRegistryTransaction tx(db, CRegistryDb::TxKind::Write);
    if (tx.Error())
        return tx.Error();
    // Another connection may have written between the two transactions, so the pass compares
    // afresh. An error return leaves `tx` uncommitted, which rolls everything back.
    bool differs = false;
    if (DWORD error = pass(true, differs))
        return error;
    return tx.Commit();
}

} // namespace platform::registry
