#pragma once

#include "platform/dde/ddeml.h"

// The process-wide tables behind string and data handles.
namespace platform::dde {

/// A data handle made from bytes already in a string.
HDDEDATA NewData(std::string bytes, UINT format);
UINT DataFormat(HDDEDATA data);

} // namespace platform::dde
