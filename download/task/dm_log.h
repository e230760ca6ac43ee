#pragma once

#include <mutex>
#include <string>

/// A task's log file: one entry per step of a run, "I" for information and "E" for errors,
/// each line "<type><local time>\t<text>"; further lines of a text have an empty time.
/// The file is opened for each entry and closed after it, so that a queue of thousands of
/// tasks holds no descriptor for its logs.
class CDmLog {
  public:
    enum class Type { Info, Error };

    CDmLog() = default;
    ~CDmLog();
    CDmLog(const CDmLog&) = delete;
    CDmLog& operator=(const CDmLog&) = delete;

    /// Remembers the path and creates the file when it is missing (mode 0600).
    bool Open(const std::string& path);
    /// Remembers the path only: the file is made with the first entry (loading a long
    /// list touches no file).
    void UsePath(const std::string& logPath);
    /// Appends an entry; false on any failure.
    bool Write(Type type, const std::string& text);
    /// Empties the file; the next entry is written at its start.
    bool Clear();
    /// Deletes the file.
    bool Delete();
    /// Forgets nothing: kept for callers that end their use of the log.
    void Close() {}
    const std::string& GetPath() const { return path; }

    /// The lines of an entry as they are written to the file.
    static std::string FormatEntry(Type type, const std::string& time, const std::string& text);

  private:
    /// The file opened for appending; -1 on failure.
    int OpenFile() const;

    std::mutex lock;
    std::string path;
};
