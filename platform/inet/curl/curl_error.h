#pragma once

#include "platform/base/types.h"

namespace platform {

/// The Internet error number for a libcurl result (a CURLcode).
DWORD InternetErrorFromCurl(int code);

} // namespace platform
