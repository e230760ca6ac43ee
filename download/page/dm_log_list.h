#pragma once

#include <QTreeWidget>

#include <cstdint>
#include <string>

/// A task's log as rows of time and description; error entries in red. Load reads the
/// whole file; Update reads what was written since.
class CDmLogList : public QTreeWidget {
    Q_OBJECT

  public:
    /// A log longer than this shows its last part only.
    static constexpr int64_t kMaxShownBytes = 4 * 1024 * 1024;

    explicit CDmLogList(QWidget* parent = nullptr);

    /// Empties the list and shows the file (an absent file shows nothing).
    void Load(const std::string& path);
    /// Appends the lines added to the file since the last read; a file that became shorter
    /// (cleared) is read again from its start.
    void Update();
    /// Empties the list and forgets the file.
    void Reset();
    const std::string& Path() const { return path_; }

  protected:
    /// Columns sized while the list was hidden are sized again once it shows.
    void showEvent(QShowEvent* event) override;

  private:
    void SizeColumns();
    void ReadFrom(int64_t offset);
    void AddLine(const std::string& line);

    std::string path_;
    int64_t readUpTo_ = 0;
    std::string partial_;
    bool sizeWhenShown_ = false;
};
