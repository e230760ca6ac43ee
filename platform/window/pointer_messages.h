#pragma once

#include "platform/base/types.h"

namespace platform {

/// True when `message` was registered with RegisterPointerMessage.
bool IsPointerMessage(UINT message);

} // namespace platform
