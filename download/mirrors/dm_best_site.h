#pragma once

#include <cstdint>
#include <memory>
#include <string>

class CDmTask;
class CDmLoader;
struct CDmTaskUrl;

/// The best-site test of a task's run: every alternative URL is opened at byte 16, timed,
/// and one block is read to measure the speed; the URL with the highest mark becomes the
/// task's URL.
class CDmBestSite {
  public:
    explicit CDmBestSite(CDmTask& task) : task(task) {}

    /// 0 when done, -2 when a stop request interrupted it.
    int32_t Choose();

  private:
    /// Tests one entry and records the result in it; false when a stop came.
    bool Test(CDmTaskUrl& entry);
    bool Measure(CDmTaskUrl& entry, std::shared_ptr<CDmLoader>& loader, std::string& error);
    void Publish(const std::shared_ptr<CDmLoader>& loader);

    CDmTask& task;
};
