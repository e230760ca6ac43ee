#pragma once

#include <mutex>
#include <string>

/// A task's log file: one entry per step of a run, "I" for information and "E" for errors,
/// each line "<type><local time>\t<text>"; further lines of a text have an empty time.
class CDmLog {
  public:
    enum class Type { Info, Error };

    CDmLog() = default;
    ~CDmLog();
    CDmLog(const CDmLog&) = delete;
    CDmLog& operator=(const CDmLog&) = delete;

    /// Remembers the path and opens the file at its end (created with mode 0600).
    bool Open(const std::string& path);
    /// Appends an entry (opening the file first when it is closed); false on any failure.
    bool Write(Type type, const std::string& text);
    /// Empties the file; the next entry is written at its start.
    bool Clear();
    /// Closes and deletes the file.
    bool Delete();
    void Close();
    const std::string& GetPath() const { return path; }

    /// The lines of an entry as they are written to the file.
    static std::string FormatEntry(Type type, const std::string& time, const std::string& text);

  private:
    bool OpenLocked();

    std::mutex lock;
    std::string path;
    int fd = -1;
};
