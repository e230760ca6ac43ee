/*
 * Picks one of the Qt style's standard pixmaps from the icon bits of message box flags and gets it
 * from the application's style, so the QApplication must exist first.
 */
#include "platform/desktop/qt_icons.h"

#include "platform/desktop/desktop.h"

#include <QApplication>
#include <QStyle>

namespace platform {

QIcon MessageIcon(UINT flags) {
    QStyle::StandardPixmap pixmap = QStyle::SP_MessageBoxInformation;
    switch (flags & MB_ICONMASK) {
    case MB_ICONERROR:
        pixmap = QStyle::SP_MessageBoxCritical;
        break;
    case MB_ICONQUESTION:
        pixmap = QStyle::SP_MessageBoxQuestion;
        break;
    case MB_ICONWARNING:
        pixmap = QStyle::SP_MessageBoxWarning;
        break;
    default:
        break;
    }
    return QApplication::style()->standardIcon(pixmap);
}

} // namespace platform
