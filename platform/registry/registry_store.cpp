#include "platform/registry/registry_store.h"

#include "platform/base/error.h"
#include "platform/registry/registry_db.h"

namespace platform::registry {

// Looks only for the row and ignores its flags, so a hidden key still passes.
DWORD CRegistryStore::CheckKey(int64_t id) {
    CRegistryStatement stmt(db_, "SELECT 1 FROM keys WHERE id = ?");
    stmt.Bind(1, id);
    if (stmt.Step())
        return ERROR_SUCCESS;
    // Step returns false both for no row and for a failure, so the statement's error is asked
    // first; otherwise a locked database would look like a deleted key.
    return stmt.Error() ? stmt.Error() : ERROR_KEY_DELETED;
}

// Finds a child whether hidden or not and hands back its flags, so that FindChild can refuse a
// hidden one and WalkCreating can revive it.
DWORD CRegistryStore::FindAny(int64_t parent, const std::string& name, int64_t& id,
                              int64_t& flags) {
    CRegistryStatement stmt(db_, "SELECT id, flags FROM keys WHERE parent = ? AND name = ?");
    stmt.Bind(1, parent).BindText(2, name);
    if (!stmt.Step())
        return stmt.Error() ? stmt.Error() : ERROR_FILE_NOT_FOUND;
    id = stmt.Int(0);
    flags = stmt.Int(1);
    return ERROR_SUCCESS;
}

DWORD CRegistryStore::FindChild(int64_t parent, const std::string& name, int64_t& id) {
    int64_t flags = 0;
    if (DWORD error = FindAny(parent, name, id, flags))
        return error;
    // `id` is already set when a hidden key is refused, so it means something only on success.
    return (flags & kKeyHidden) ? ERROR_FILE_NOT_FOUND : ERROR_SUCCESS;
}

DWORD CRegistryStore::Walk(int64_t start, const std::vector<std::string>& names, int64_t& id) {
    id = start;
    for (const std::string& name : names) {
        // `id` is passed by value as the parent and by reference as the result, so each found
        // child becomes the next parent. An empty list leaves `id` at `start`, without checking
        // that this key exists.
        if (DWORD error = FindChild(id, name, id))
            return error;
    }
    return ERROR_SUCCESS;
}

// Every key made on the way gets `newFlags`, not just the last. With nonzero `newFlags` a hidden
// key is walked through and stays hidden.
DWORD CRegistryStore::WalkCreating(int64_t start, const std::vector<std::string>& names,
                                   int64_t& id, bool* created, int64_t newFlags) {
    id = start;
    bool made = false;
    for (const std::string& name : names) {
        int64_t flags = 0;
        int64_t child = 0;
        DWORD error = FindAny(id, name, child, flags);
        // Set anew for each name, so `created` tells about the last name only: with "A" present
        // and "B" missing, the path A, B reports true. An empty path reports false.
        made = error == ERROR_FILE_NOT_FOUND;
        if (error && !made)
            return error;
        if (made) {
            CRegistryStatement insert(db_,
                                      "INSERT INTO keys(parent, name, flags) VALUES (?, ?, ?)");
            insert.Bind(1, id).BindText(2, name).Bind(3, newFlags);
            if (!insert.Run())
                return insert.Error();
            // SQLite keeps this id per connection, so inserts by other processes cannot disturb
            // it. It must be read before this connection inserts again.
            CRegistryStatement last(db_, "SELECT last_insert_rowid()");
            last.Step();
            child = last.Int(0);
        } else if ((flags & kKeyHidden) && newFlags == 0) {
            // Writing 0 clears the managed flag along with the hidden one, so flags 3 become 0 and
            // the key is an ordinary one from then on.
            if (DWORD failed = SetFlags(child, 0))
                return failed;
        }
        id = child;
    }
    if (created)
        *created = made;
    return ERROR_SUCCESS;
}

DWORD CRegistryStore::ChildNames(int64_t parent, std::vector<std::string>& names) {
    names.clear();
    // The 2 in the SQL is kKeyHidden and must change with it, here and in the next two methods.
    CRegistryStatement stmt(db_, "SELECT name FROM keys WHERE parent = ? AND (flags & 2) = 0"
                                 " ORDER BY name");
    stmt.Bind(1, parent);
    while (stmt.Step())
        names.push_back(stmt.Text(0));
    // Tells a finished list from one cut short by a failure, when `names` holds only part of the
    // children.
    return stmt.Error();
}

DWORD CRegistryStore::ChildAt(int64_t parent, DWORD index, std::string& name) {
    // Uses the same filter and order as ChildNames, so index 0 is the first name listed there.
    // Indexes shift when keys come or go: after child 0 is deleted, the former child 1 answers to
    // 0.
    CRegistryStatement stmt(db_, "SELECT name FROM keys WHERE parent = ? AND (flags & 2) = 0"
                                 " ORDER BY name LIMIT 1 OFFSET ?");
    stmt.Bind(1, parent).Bind(2, index);
    if (!stmt.Step())
        return stmt.Error() ? stmt.Error() : ERROR_NO_MORE_ITEMS;
    name = stmt.Text(0);
    return ERROR_SUCCESS;
}

DWORD CRegistryStore::HasVisibleChildren(int64_t id, bool& any) {
    CRegistryStatement stmt(db_, "SELECT 1 FROM keys WHERE parent = ? AND (flags & 2) = 0 LIMIT 1");
    stmt.Bind(1, id);
    any = stmt.Step();
    return stmt.Error();
}

DWORD CRegistryStore::DeleteSubtree(int64_t id) {
    // Values go first because the subtree is found through the key rows. Were the keys deleted
    // first, this query would reach only `id` itself and leave the values of deeper keys behind.
    CRegistryStatement values(
        db_, "WITH RECURSIVE sub(id) AS (SELECT ? UNION ALL SELECT k.id FROM keys k JOIN sub"
             " ON k.parent = sub.id) DELETE FROM vals WHERE key IN sub");
    values.Bind(1, id);
    if (!values.Run())
        return values.Error();
    CRegistryStatement keys(
        db_, "WITH RECURSIVE sub(id) AS (SELECT ? UNION ALL SELECT k.id FROM keys k JOIN sub"
             " ON k.parent = sub.id) DELETE FROM keys WHERE id IN sub");
    keys.Bind(1, id);
    keys.Run();
    return keys.Error();
}

DWORD CRegistryStore::GetValue(int64_t key, const std::string& name, RegValue& value) {
    CRegistryStatement stmt(db_, "SELECT type, data FROM vals WHERE key = ? AND name = ?");
    stmt.Bind(1, key).BindText(2, name);
    if (!stmt.Step())
        return stmt.Error() ? stmt.Error() : ERROR_FILE_NOT_FOUND;
    value.type = static_cast<DWORD>(stmt.Int(0));
    value.data = stmt.Text(1);
    return ERROR_SUCCESS;
}

DWORD CRegistryStore::SetValue(int64_t key, const std::string& name, const RegValue& value) {
    // An existing value keeps the case of its name, as keys do.
    CRegistryStatement stmt(db_, "INSERT INTO vals(key, name, type, data) VALUES (?, ?, ?, ?)"
                                 " ON CONFLICT(key, name) DO UPDATE SET type = excluded.type,"
                                 " data = excluded.data");
    stmt.Bind(1, key).BindText(2, name).Bind(3, value.type).BindBlob(4, value.data);
    stmt.Run();
    return stmt.Error();
}

DWORD CRegistryStore::DeleteValue(int64_t key, const std::string& name) {
    CRegistryStatement stmt(db_, "DELETE FROM vals WHERE key = ? AND name = ? RETURNING 1");
    stmt.Bind(1, key).BindText(2, name);
    // RETURNING yields a row only if one was deleted, which tells success from an absent name. Run
    // then finishes the statement, and its failure outweighs `found`.
    bool found = stmt.Step();
    if (!stmt.Run())
        return stmt.Error();
    return found ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
}

DWORD CRegistryStore::ValueNames(int64_t key, std::vector<std::string>& names) {
    names.clear();
    CRegistryStatement stmt(db_, "SELECT name FROM vals WHERE key = ? ORDER BY name");
    stmt.Bind(1, key);
    while (stmt.Step())
        names.push_back(stmt.Text(0));
    return stmt.Error();
}

DWORD CRegistryStore::AllValues(int64_t key,
                                std::vector<std::pair<std::string, RegValue>>& values) {
    values.clear();
    CRegistryStatement stmt(db_, "SELECT name, type, data FROM vals WHERE key = ? ORDER BY name");
    stmt.Bind(1, key);
    while (stmt.Step())
        values.push_back({stmt.Text(0), RegValue{static_cast<DWORD>(stmt.Int(1)), stmt.Text(2)}});
    return stmt.Error();
}

DWORD CRegistryStore::SubKeyValues(int64_t parent, std::vector<SubKeyValue>& values) {
    values.clear();
    CRegistryStatement stmt(db_, "SELECT k.name, v.name, v.type, v.data FROM keys k"
                                 " JOIN vals v ON v.key = k.id WHERE k.parent = ?"
                                 " AND (k.flags & ?) = 0 ORDER BY k.name, v.name");
    stmt.Bind(1, parent).Bind(2, kKeyHidden);
    while (stmt.Step())
        values.push_back({stmt.Text(0), stmt.Text(1),
                          RegValue{static_cast<DWORD>(stmt.Int(2)), stmt.Text(3)}});
    return stmt.Error();
}

DWORD CRegistryStore::ValueAt(int64_t key, DWORD index, std::string& name, DWORD& type) {
    // Counts in the order of ValueNames, so both agree on what an index means while the values
    // stay unchanged.
    CRegistryStatement stmt(db_, "SELECT name, type FROM vals WHERE key = ? ORDER BY name"
                                 " LIMIT 1 OFFSET ?");
    stmt.Bind(1, key).Bind(2, index);
    if (!stmt.Step())
        return stmt.Error() ? stmt.Error() : ERROR_NO_MORE_ITEMS;
    name = stmt.Text(0);
    type = static_cast<DWORD>(stmt.Int(1));
    return ERROR_SUCCESS;
}

DWORD CRegistryStore::AllChildren(int64_t parent, std::vector<Child>& children) {
    children.clear();
    // No order is requested, so callers must not rely on one.
    CRegistryStatement stmt(db_, "SELECT id, name, flags FROM keys WHERE parent = ?");
    stmt.Bind(1, parent);
    while (stmt.Step())
        children.push_back({stmt.Int(0), stmt.Text(1), stmt.Int(2)});
    return stmt.Error();
}

DWORD CRegistryStore::SetFlags(int64_t id, int64_t flags) {
    // Replaces all flags rather than adding to them; an id without a row changes nothing and still
    // succeeds.
    CRegistryStatement stmt(db_, "UPDATE keys SET flags = ? WHERE id = ?");
    stmt.Bind(1, flags).Bind(2, id);
    stmt.Run();
    return stmt.Error();
}

} // namespace platform::registry
