#pragma once

#include <cstddef>
#include <memory>
#include <vector>

class CBaseLoader;

/// The loaders a prefetcher has created, idle or busy. Owns them.
class CBaseLoaderArray {
  public:
    static constexpr unsigned kRemoveWaitMs = 100;
    static constexpr unsigned kShutdownWaitMs = 200;

    CBaseLoaderArray();
    /// Asks every worker to end, gives them 200 ms, ends the rest by force.
    ~CBaseLoaderArray();
    CBaseLoaderArray(const CBaseLoaderArray&) = delete;
    CBaseLoaderArray& operator=(const CBaseLoaderArray&) = delete;

    void Add(std::unique_ptr<CBaseLoader> loader);
    /// Asks the worker to end, gives it 100 ms, ends it by force if it has not, and deletes
    /// the loader.
    bool Remove(CBaseLoader* loader);
    /// Deletes a loader whose worker has already ended or was ended by force.
    bool Delete(CBaseLoader* loader);

    int GetSize() const { return static_cast<int>(loaders.size()); }
    CBaseLoader* operator[](int index) const { return loaders[static_cast<size_t>(index)].get(); }

  private:
    std::vector<std::unique_ptr<CBaseLoader>> loaders;
};
