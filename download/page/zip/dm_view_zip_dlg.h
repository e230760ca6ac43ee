#pragma once

#include <QDialog>

#include <string>

class QLineEdit;

/// "View ZIP": asks for the URL of a remote archive whose header the page then loads in
/// the background. After exec() returns QDialog::Accepted, Url() is the trimmed text.
class CDmViewZipDlg : public QDialog {
    Q_OBJECT

  public:
    explicit CDmViewZipDlg(QWidget* parent = nullptr, const std::string& url = {});

    std::string Url() const { return url_; }

    void accept() override;

  private:
    QLineEdit* edit_ = nullptr;
    std::string url_;
};
