#pragma once

#include "bookmarks/exchange_choice.h"

#include <QDialog>

class QCheckBox;
class QLabel;
class QListWidget;

/// The exchange dialog: which browsers take part in an import, export or synchronization,
/// and which Netscape 4.x profiles.
class CBookmarkImportDlg : public QDialog {
    Q_OBJECT

  public:
    struct Browsers {
        bool ie = false;
        bool ns3 = false;
        bool ns4 = false;
        std::vector<std::string> profiles;
        /// The default profiles of Firefox and Chromium; empty when the browser has none.
        std::string firefox;
        std::string chromium;
    };
    /// `titleId`: 322 import, 323 export, 324 synchronize. The stored choice is read over
    /// the defaults; browsers that are not there are cleared and disabled.
    CBookmarkImportDlg(unsigned titleId, const Browsers& present, QWidget* parent = nullptr);

    /// The choice as the dialog shows it (stored on OK).
    CExchangeChoice Choice() const;
    QCheckBox* IeBox() const { return ie; }
    QCheckBox* Ns3Box() const { return ns3; }
    QCheckBox* Ns4Box() const { return ns4; }
    QCheckBox* FirefoxBox() const { return firefox; }
    QCheckBox* ChromiumBox() const { return chromium; }
    QListWidget* Profiles() const { return profiles; }

    void accept() override;

  private:
    QCheckBox* ProfileBox(const QString& browser, const std::string& profile, bool chosen);

    QCheckBox* ie = nullptr;
    QCheckBox* ns3 = nullptr;
    QCheckBox* ns4 = nullptr;
    QCheckBox* firefox = nullptr;
    QCheckBox* chromium = nullptr;
    QLabel* profilesLabel = nullptr;
    QListWidget* profiles = nullptr;
};

/// The browsers installed on this machine, as the exchange needs them.
CBookmarkImportDlg::Browsers InstalledBrowsers();
