#pragma once

#include "platform/registry/registry.h"

#include <string>

// What the two helper libraries share when they register themselves.

/// The full path of the shared library this code is linked into, as InprocServer32 names it.
std::string HelperModulePath();

/// A text value of a registration batch.
platform::RegBatchValue RegText(const std::string& name, const std::string& value);
