#pragma once

#include <QTreeWidget>

#include <string>

/// The URLs being loaded right now: one column "URL", full-row selection.
class CLoadedList : public QTreeWidget {
    Q_OBJECT

  public:
    explicit CLoadedList(QWidget* parent = nullptr);

    /// Appends the URL and scrolls it into view.
    void Append(const std::string& url);
    /// Deletes the first entry equal to the URL without regard to case.
    void RemoveFirst(const std::string& url);
    std::vector<std::string> Entries() const;

  protected:
    /// An empty list says so.
    void paintEvent(QPaintEvent* event) override;
};
