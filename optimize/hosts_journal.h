#pragma once

#include <string>

// Writing the hosts file in place, for a user who may write the file (say through an access
// control entry) but not the folder it lies in, so that it cannot be replaced by a rename.
// The old contents go first into a journal in the program's home; the file is then
// overwritten and the journal removed. A save cut off by a crash is put right the next time
// the file is read: the journal's contents go back. A crash while the journal itself is
// written leaves the file untouched and an incomplete journal, which is thrown away.
namespace hosts_storage {

/// Overwrites `path` (a regular file this process may write) with `data`, keeping its inode,
/// mode and owner. False with the reason in `error`; the journal then still holds the old
/// contents, which the next read puts back.
bool WriteInPlace(const std::string& path, const std::string& data, std::string& error);

/// Puts back the old contents of `path` when a save of it was cut off; nothing otherwise.
/// False, with the reason in `error` and nothing read or written, when the home may hold
/// files of other users or the journal is not this user's own and private.
bool RecoverInterruptedSave(const std::string& path, std::string& error);

/// The old contents a journal's text keeps for `path`; false when it keeps none for it
/// (`forPath` then tells whether it names another file), or is incomplete (written by a save
/// that died before touching the file).
bool ReadJournal(const std::string& text, const std::string& path, std::string& old,
                 bool& forPath);

/// Where the journal lies: "hosts.journal" in the program's home.
std::string JournalPath();

} // namespace hosts_storage
