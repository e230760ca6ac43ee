#pragma once

#include "ui/options/base_options_page.h"

class QGridLayout;
class QLineEdit;

/// The "Download" page: the data and download directories, the FTP login, retries and the
/// task limits of the download manager.
class COptionsPage3 : public CBaseOptionsPage {
    Q_OBJECT

  public:
    explicit COptionsPage3(QWidget* parent = nullptr);

    void ToControls() override;
    void FromControls() override;
    /// The data directory, then the download directory must exist (the user is offered to
    /// create a missing one), then the numbers must be within their ranges.
    bool Validate() override;
    void CopyEdited(const COptions& from, COptions& to) const override;

    QLineEdit* DataDirectoryEdit() const { return dataDirectory_; }
    QLineEdit* DownloadDirectoryEdit() const { return downloadDirectory_; }
    QLineEdit* UserNameEdit() const { return userName_; }
    QLineEdit* PasswordEdit() const { return password_; }

  private:
    QLineEdit* AddDirectoryRow(QGridLayout& grid, int row, const QString& label,
                               const QString& browse, unsigned titleId);
    void Browse(QLineEdit* edit, unsigned titleId);
    bool ValidateDirectory(QLineEdit* edit, const QString& name);

    QLineEdit* dataDirectory_ = nullptr;
    QLineEdit* downloadDirectory_ = nullptr;
    QLineEdit* userName_ = nullptr;
    QLineEdit* password_ = nullptr;
};
