#pragma once

#include "platform/base/types.h"

#include <QTimer>
#include <QWidget>

#include <string>
#include <vector>

class CDropTargetEx;
class QToolBar;
class QToolButton;

/// The floating toolbar: a small always-on-top tool window with five buttons (Download
/// File, View ZIP file, Accelerate Now, Main Dialog, Options). A click posts the button's
/// command to the owner window; a link dropped on one of the first three buttons is posted
/// to the owner as message 3033 with a CDroppedLink (110, 111 or 112). Its position is
/// kept per screen resolution under "<layout key>\ToolBar".
class CToolBarWnd : public QWidget {
    Q_OBJECT

  public:
    struct Button {
        platform::UINT command;
        unsigned tipId;
        const char* icon;
        int dropCode; ///< 0: drops do nothing
    };
    static const std::vector<Button>& Buttons();

    explicit CToolBarWnd(QWidget* parent = nullptr);
    ~CToolBarWnd() override;

    /// Builds the window for `owner` (the main dialog's platform window) and shows it when
    /// `show` is set; false without an owner.
    bool Create(platform::HWND owner, bool show);
    void SavePosition() const;
    void RestorePosition();

    /// A dropped text at a point of the toolbar (what the drop target reports): the button
    /// there decides; texts that are no link are ignored, links the program does not load
    /// are refused with a message. True when a link was posted.
    bool OnLinkDrop(const std::string& text, QPoint point);
    QToolButton* ButtonAt(int index) const;

  protected:
    void closeEvent(QCloseEvent* event) override;
    void moveEvent(QMoveEvent* event) override;

  private:
    void Flash(QToolButton* button);

    platform::HWND owner_ = 0;
    QToolBar* toolbar_ = nullptr;
    std::vector<QToolButton*> buttons_;
    CDropTargetEx* dropTarget_ = nullptr;
    QTimer moveEnd_;
};
