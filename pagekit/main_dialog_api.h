#pragma once

#include "platform/base/types.h"

#include <string>

class CDownloadMgr;
class CFilter;
class CPrefetcher;
class QDialog;
class QHeaderView;

/// What the pages and dialogs ask of the main dialog. The program's main dialog implements
/// it; tests install a fake with SetMainDialog.
class CMainDialogApi {
  public:
    virtual ~CMainDialogApi() = default;

    /// Runs a dialog modally with the toolbar disabled and the modal flag set (the tray
    /// menu does not open meanwhile); the dialog's result (QDialog::Rejected when it
    /// could not run).
    virtual int RunModal(QDialog& dialog) = 0;
    /// The Accelerate Now command: asks for a URL and hands it to the chosen prefetcher.
    virtual void OnAccelerateNow() = 0;
    /// The Options command: the Options dialog, applied when it ends with OK.
    virtual void OnOptions() = 0;

    /// The engine objects; null when absent (a browser not installed, or in tests).
    virtual CPrefetcher* PrefetcherIe() = 0;
    virtual CPrefetcher* PrefetcherNs() = 0;
    /// Chromium and Firefox, followed through the Tarnwick extension.
    virtual CPrefetcher* PrefetcherWeb() { return nullptr; }
    virtual CFilter* Filter() = 0;
    /// The download manager; null before it exists (and in tests that give none).
    virtual CDownloadMgr* DownloadManager() { return nullptr; }

    virtual bool IsPaused() const = 0;
    /// Pauses or resumes the program: tray icon and menu texts, prefetchers, the pages'
    /// SetRunning. Setting the state it has does nothing.
    virtual void SetPaused(bool paused) = 0;

    /// The main dialog's platform window: workers and pages post to it.
    virtual platform::HWND MainWindowHandle() const = 0;
    /// Posts a command (a tray-menu or toolbar command id, 32770 ... 32805) to the main
    /// dialog, to be carried out after the caller returns.
    virtual void PostCommand(platform::UINT command) = 0;

    /// Stores the widths of the header's columns as the string value "ColumnWidths" of
    /// `key` (a key below HKEY_CURRENT_USER, usually LayoutKey() + "\\Page\\List").
    virtual void SaveColumnWidths(const std::string& key, QHeaderView& header) = 0;
    /// Applies stored widths to columns 0, 1, 2 ... until one is 0, negative or missing;
    /// false when no width was stored.
    virtual bool LoadColumnWidths(const std::string& key, QHeaderView& header) = 0;
    /// The per-resolution layout key: the program's registry root followed by the screen
    /// size text "%dx%d" (no trailing backslash), e.g.
    /// "Software\\Halvane\\Tarnwick\\3.0\\1024x768".
    virtual std::string LayoutKey() const = 0;
};

/// The program's main dialog; null before it exists (and in tests unless one is set).
CMainDialogApi* MainDialog();
/// Installs the main dialog (or a fake in tests); nullptr removes it. Returns the former.
CMainDialogApi* SetMainDialog(CMainDialogApi* dialog);
