#pragma once

#include "platform/base/types.h"

namespace platform {

/// True when `message` was registered with RegisterPointerMessage.
bool IsPointerMessage(UINT message);

/// Frees the record of a pointer message that is dropped unhandled, when its owner gave a
/// deleter.
void DeleteDroppedRecord(UINT message, LPARAM lParam);

} // namespace platform
