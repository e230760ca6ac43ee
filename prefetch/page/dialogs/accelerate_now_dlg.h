#pragma once

#include <QDialog>

#include <string>

class CSpinEdit;
class QCheckBox;
class QLineEdit;
class QRadioButton;

/// "Accelerate Now": a page the user names, the browser whose prefetcher loads it, how many
/// levels deep and whether only its own server. It opens with the settings' values; a
/// browser that is not installed, or whose prefetching is disabled, cannot be chosen.
/// After OK the caller hands the values to the chosen prefetcher.
class CAccelerateNowDlg : public QDialog {
    Q_OBJECT

  public:
    explicit CAccelerateNowDlg(QWidget* parent = nullptr);

    std::string Url() const { return url_; }
    bool UseIe() const { return useIe_; }
    /// Chromium or Firefox, through the extension.
    bool UseWeb() const { return useWeb_; }
    int Depth() const { return depth_; }
    bool SameServerOnly() const { return sameServerOnly_; }
    void SetUrl(const std::string& url);

    QLineEdit* UrlEdit() const { return urlEdit_; }
    QRadioButton* IeRadio() const { return ieRadio_; }
    QRadioButton* NsRadio() const { return nsRadio_; }
    QRadioButton* WebRadio() const { return webRadio_; }
    QCheckBox* SameServerBox() const { return sameServer_; }
    CSpinEdit* DepthEdit() const { return depthEdit_; }

    /// Reads the controls back; a depth outside 1 to 5 is refused with a message.
    void accept() override;

  private:
    std::string url_;
    bool useIe_ = true;
    bool useWeb_ = false;
    int depth_ = 2;
    bool sameServerOnly_ = true;

    QLineEdit* urlEdit_;
    QRadioButton* ieRadio_;
    QRadioButton* nsRadio_;
    QRadioButton* webRadio_;
    QCheckBox* sameServer_;
    CSpinEdit* depthEdit_;
};
