#pragma once

#include "platform/base/types.h"

#include <functional>

namespace platform::registry {

class CRegistryDb;

/// One pass that compares keys with what they should be: it sets `differs` when they do
/// not agree and, with `apply`, makes them agree.
using SyncPass = std::function<DWORD(bool apply, bool& differs)>;

/// Runs `pass` without changes in a read transaction, and only when it found a difference
/// runs it again with changes in one write transaction, so an unchanged registry is never
/// locked for writing.
DWORD SyncWhenDiffers(CRegistryDb& db, const SyncPass& pass);

} // namespace platform::registry
