#include "download/wizard/dm_wiz_namer.h"

#include "download/task/dm_file_name.h"
#include "download/task/dm_new_task.h"
#include "platform/base/clock.h"
#include "platform/base/text.h"

#include <cstdio>

namespace {

constexpr size_t kMaxExtension = 16;

/// "." and the extension of the URL's path, or ".html" without one.
std::string ExtensionPart(const std::string& url) {
    const std::string extension = WizExtensionOfUrl(url);
    if (extension == "   ")
        return ".html";
    // A long "extension" is part of a name, not a type: keep the name within its length.
    if (extension.size() > kMaxExtension)
        return "." + CleanTaskFileName(extension.substr(0, kMaxExtension));
    // The extension as the URL spells it, not lower-cased.
    std::string name = TaskFileNameForUrl(url);
    const size_t dot = name.rfind('.');
    if (dot != std::string::npos && platform::ToLowerAscii(name.substr(dot + 1)) == extension)
        return name.substr(dot);
    return "." + CleanTaskFileName(extension);
}

std::string BaseOf(const CDmWizItem& item, bool useTitles) {
    if (useTitles)
        return std::string(platform::TrimSpaces(item.Title));
    std::string name = TaskFileNameForUrl(item.URL);
    const size_t dot = name.rfind('.');
    if (dot != std::string::npos && dot > 0)
        name.resize(dot);
    return name;
}

} // namespace

void CDmWizNamer::Reset() {
    given_.clear();
    nextCounter_.clear();
    nextSerial_.clear();
}

bool CDmWizNamer::IsTaken(const std::string& name) const {
    return given_.count(platform::ToLowerAscii(name)) != 0;
}

void CDmWizNamer::Take(const std::string& name) {
    given_.insert(platform::ToLowerAscii(name));
}

std::string CDmWizNamer::Assign(const CDmWizItem& item, bool useTitles) {
    const std::string extension = ExtensionPart(item.URL);
    std::string base = CleanTaskFileName(BaseOf(item, useTitles));
    // Room for the counter and the extension within a file name's length.
    if (base.size() > 200)
        base.resize(200);
    if (!base.empty() && !IsTaken(base + extension)) {
        Take(base + extension);
        return base + extension;
    }
    const std::string key = platform::ToLowerAscii(base + '\n' + extension);
    int& counter = nextCounter_[key];
    for (; counter <= 998; ++counter) {
        char number[16]; // room for any int
        std::snprintf(number, sizeof number, "%02d", counter);
        const std::string name = base + number + extension;
        if (!IsTaken(name)) {
            ++counter;
            Take(name);
            return name;
        }
    }
    // Every numbered name is taken: the tick count makes one, with a serial number when
    // even that is taken (many names are given within one millisecond).
    std::string name = base + std::to_string(platform::TickCount()) + extension;
    int& serial = nextSerial_[key];
    while (IsTaken(name))
        name = base + std::to_string(platform::TickCount()) + "_" + std::to_string(++serial) +
               extension;
    Take(name);
    return name;
}
