#pragma once

#include "platform/base/types.h"
#include "platform/registry/autostart_values.h"
#include "platform/registry/registry.h"
#include "platform/registry/registry_handles.h"

#include <string>
#include <vector>

namespace platform::registry {

/// Writes a batch of keys and values all or nothing (see RegWriteBatch): everything is
/// checked, then the Run key's entries are written (remembering what they replaced), then
/// the rest in one transaction; a failure puts the entries back.
class CRegistryBatch {
  public:
    explicit CRegistryBatch(const std::vector<RegBatchKey>& batch) : batch_(batch) {}

    DWORD Write(RegBatchFailure& failure);

  private:
    struct Target {
        KeyRef parent;
        std::vector<std::string> names;
        std::string path; ///< absolute
    };

    DWORD Check(RegBatchFailure& failure);
    DWORD CheckValue(const Target& target, const RegBatchValue& value) const;
    DWORD WriteAutostart(RegBatchFailure& failure);
    DWORD WriteStore(RegBatchFailure& failure);
    void RestoreAutostart();

    const std::vector<RegBatchKey>& batch_;
    std::vector<Target> targets_;
    std::vector<CAutostartValues::Previous> written_;
};

} // namespace platform::registry
