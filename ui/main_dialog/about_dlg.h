#pragma once

#include <QDialog>

class QPushButton;

/// The About box: the product name and version, the picture, the legal notices, a button
/// that opens the maker's web page and, when a system information program is registered,
/// a button that runs it.
class CAboutDlg : public QDialog {
    Q_OBJECT

  public:
    explicit CAboutDlg(QWidget* parent = nullptr);

    /// The title line: the product name, " (", the version and ")".
    static QString TitleText();
    /// The system information program registered under HKLM, empty when none.
    static std::string SystemInfoProgram();

  private:
    void OnOnlineSupport();
    void OnSystemInfo();
};
