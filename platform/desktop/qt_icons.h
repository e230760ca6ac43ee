#pragma once

#include "platform/base/types.h"

#include <QIcon>

namespace platform {

/// The standard icon of a message box with these flags (error, question, warning,
/// information; information when none is given).
QIcon MessageIcon(UINT flags);

} // namespace platform
