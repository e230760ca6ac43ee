#pragma once

#include "platform/base/types.h"

#include <QString>
#include <QWidget>

// The base of the main dialog's tab pages. The main dialog calls the eight operations
// below; a page overrides those it needs. The base versions do nothing (the two data
// operations report success).
//
// Key handling: Control+Tab, Control+Shift+Tab, Control+Page Up and Control+Page Down,
// pressed anywhere inside the page, go to the page's parent (the tab control switches
// tabs) and never to the page's own widgets. Enter and Escape never close anything: they
// stop at the page.
class CBasePage : public QWidget {
    Q_OBJECT

  public:
    explicit CBasePage(const QString& tabText, QWidget* parent = nullptr);
    ~CBasePage() override;

    /// The text of the page's tab.
    const QString& TabText() const { return tabText_; }

    /// The space between a page's edges and its controls, the same on every page.
    static constexpr int kMargin = 6;

    /// Lays the page's widgets out again (after loading its settings and on resizing).
    virtual void UpdateLayout() {}
    /// Stores the page's layout (splitters, column widths) under the main dialog's
    /// per-resolution key; called after a move or resize ends and at shutdown.
    virtual void SaveSettings() {}
    /// Reads the layout back; called after the window placement was restored and after a
    /// display change.
    virtual void LoadSettings() {}
    /// Saves the page's data at shutdown, before SaveSettings.
    virtual bool SaveData() { return true; }
    /// Loads the page's data once at start, right after all pages exist.
    virtual bool LoadData() { return true; }
    /// Every timer pass (at least 300 ms apart).
    virtual void OnTick() {}
    /// Once a second.
    virtual void OnSecond() {}
    /// Once a minute.
    virtual void OnMinute() {}

    /// The hidden platform window that receives what the main dialog routes to this page
    /// (3025, 3033, 3124, 3129 and the commands the toolbar sends); 0 when the page takes
    /// none. The page owns that window and deletes the records it receives.
    virtual platform::HWND MessageWindow() const { return 0; }

    /// Tells the page whether prefetching runs (the main dialog calls it at start and
    /// whenever the paused state changes); the value it had before. Pages that show the
    /// running state override it; the base just keeps the value.
    virtual bool SetRunning(bool running);
    bool IsRunning() const { return running_; }

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    /// Fills the page with `content` in a frameless scroll area, so that a small window
    /// scrolls instead of squeezing it. The tab's own background shows through, as on the
    /// pages without one, and the content's layout gets the page margins.
    void SetScrolledContent(QWidget* content);

  private:
    QString tabText_;
    bool running_ = true;
};
