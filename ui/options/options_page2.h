#pragma once

#include "platform/desktop/browser_finder.h"
#include "ui/options/base_options_page.h"

#include <vector>

class CEntryDlg;
class CExtensionList;
class QCheckBox;
class QGridLayout;
class QLabel;
class QListWidget;
class QRadioButton;

/// The "Prefetch" page: depth, threads, sizes and times, the default browser and the two
/// filter lists (extensions to prefetch, servers never prefetched, words that mark links
/// never prefetched).
class COptionsPage2 : public CBaseOptionsPage {
    Q_OBJECT

  public:
    explicit COptionsPage2(QWidget* parent = nullptr);

    void ToControls() override;
    void FromControls() override;
    void CopyEdited(const COptions& from, COptions& to) const override;

    /// "Add" and "Delete" beside the three lists.
    void AddExtension();
    void AddServer();
    void AddWord();
    void DeleteExtensions();
    void DeleteServers();
    void DeleteWords();

    QRadioButton* IeRadio() const { return ieRadio_; }
    QRadioButton* NsRadio() const { return nsRadio_; }
    QCheckBox* IeDisable() const { return ieDisable_; }
    QCheckBox* NsDisable() const { return nsDisable_; }
    /// Chromium's and Firefox's rows and the "Disable" box they share.
    const std::vector<QLabel*>& WebBrowserLabels() const { return webLabels_; }
    QCheckBox* WebDisable() const { return webDisable_; }
    QListWidget* ExtensionList() const { return extensions_; }
    QListWidget* ServerList() const { return servers_; }
    QListWidget* WordList() const { return words_; }

  private:
    QWidget* BuildBrowserGroup();
    void AddWebBrowserRows(QWidget* group, QGridLayout* grid);
    QWidget* BuildListColumn(const QString& title, QListWidget*& list, void (COptionsPage2::*add)(),
                             void (COptionsPage2::*remove)());
    /// Enables the browser controls after presence and the "Disable" boxes, choosing the
    /// default browser that can still prefetch.
    void ShowBrowsers();
    /// One browser's controls on this page.
    struct BrowserSide {
        QRadioButton* radio;
        QCheckBox* disable;
        bool present;
    };
    BrowserSide IeSide() const { return {ieRadio_, ieDisable_, iePresent_}; }
    BrowserSide NsSide() const { return {nsRadio_, nsDisable_, nsPresent_}; }
    /// A "Disable" box clicked: the default browser moves to one that still prefetches.
    static void OnDisableClicked(const BrowserSide& self, const BrowserSide& other, bool checked);
    /// Asks for an entry and adds it to the copy's list and, when the list takes it, as
    /// the first row; a refusal shows `failId` with the list's reason.
    void AddToList(CEntryDlg& dialog, CExtensionList& entries, QListWidget& list, unsigned failId);
    void DeleteFromList(CExtensionList& entries, QListWidget& list);

    bool iePresent_;
    bool nsPresent_;
    std::vector<platform::InstalledBrowser> webBrowsers_;
    std::vector<QLabel*> webLabels_;
    QCheckBox* webDisable_ = nullptr;
    QRadioButton* ieRadio_ = nullptr;
    QRadioButton* nsRadio_ = nullptr;
    QCheckBox* ieDisable_ = nullptr;
    QCheckBox* nsDisable_ = nullptr;
    QListWidget* extensions_ = nullptr;
    QListWidget* servers_ = nullptr;
    QListWidget* words_ = nullptr;
};
