#pragma once

#include <QWidget>

#include <string>

class CDropTargetEx;
class QComboBox;
class QPushButton;

/// A download directory chooser: an editable combo box holding the directory history
/// (dropped folders are taken too) and "&Browse", which opens the folder chooser titled
/// "Select download directory".
class CDmDirBox : public QWidget {
    Q_OBJECT

  public:
    explicit CDmDirBox(QWidget* parent = nullptr);

    void SetDirectory(const std::string& directory);
    /// The text as typed, trimmed.
    std::string Directory() const;
    /// Puts the directory at the front of the stored history.
    void Remember(const std::string& directory) const;

    QComboBox* Combo() const { return combo_; }
    QPushButton* BrowseButton() const { return browse_; }

  private:
    void Browse();

    QComboBox* combo_;
    QPushButton* browse_;
    CDropTargetEx* drop_;
};

/// The check a dialog makes before it takes a directory: it must exist, or the user agrees
/// to create it and it can be created. False (after telling the user) otherwise.
bool CheckDownloadDirectory(const std::string& directory);
