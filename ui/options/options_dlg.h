#pragma once

#include "app/options.h"

#include <QDialog>

#include <vector>

class CBaseOptionsPage;
class QPushButton;
class QTabWidget;

/// The Options dialog: four pages ("Application", "Prefetch", "Download", "Favorites")
/// over a copy of the program's options. Nothing changes in the program until OK; then the
/// main dialog takes Result() and applies it. Only the settings the pages show are ever
/// changed in the copy.
class COptionsDlg : public QDialog {
    Q_OBJECT

  public:
    enum {
        kPageApplication,
        kPagePrefetch,
        kPageDownload,
        kPageFavorites,
        kPageBrowsers,
        kPageCount
    };

    /// Opens on `lastPage` (the first page when it is no page).
    COptionsDlg(const COptions& current, int lastPage, QWidget* parent = nullptr);
    ~COptionsDlg() override;

    /// The edited copy: read it after the dialog ended with OK.
    const COptions& Result() const { return copy_; }
    /// The page that is open now (read it in every case, to open that page next time).
    int ActivePage() const;

    CBaseOptionsPage* Page(int index) const;
    QTabWidget* Tabs() const { return tabs_; }
    QPushButton* DefaultButton() const { return defaultButton_; }

    /// OK: every page must pass its check (the first that does not is opened and the
    /// dialog stays), then every page stores its controls into the copy.
    void accept() override;
    /// "De&fault": the settings the pages edit go back to their defaults (a directory
    /// already chosen stays) and are shown; the dialog stays open.
    void ResetToDefaults();

  private:
    void FitPages();
    void OnPageChanged(int index);
    /// Opens a page without checking the one that is left.
    void OpenPage(int index);

    COptions copy_;
    std::vector<CBaseOptionsPage*> pages_;
    QTabWidget* tabs_;
    QPushButton* defaultButton_;
    int shownPage_ = 0;
    bool openingPage_ = false;
};
