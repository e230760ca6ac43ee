#include "pagekit/base_page.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLayout>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

/// The keys that switch tabs: with Control held, Tab, Shift+Tab (Backtab), Page Up and
/// Page Down.
bool IsTabSwitchKey(const QKeyEvent& key) {
    if (!(key.modifiers() & Qt::ControlModifier))
        return false;
    switch (key.key()) {
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
        return true;
    default:
        return false;
    }
}

CBasePage* EnclosingPage(QObject* object) {
    for (QObject* o = object; o != nullptr; o = o->parent()) {
        if (auto* page = qobject_cast<CBasePage*>(o))
            return page;
        if (o->isWidgetType() && static_cast<QWidget*>(o)->isWindow())
            return nullptr;
    }
    return nullptr;
}

/// One filter for the whole application: it sees a key before the focused widget does, so
/// that a tree or an edit box inside a page cannot take Control+Tab or Control+Page Down
/// for itself.
class PageKeyFilter : public QObject {
  public:
    bool eventFilter(QObject* watched, QEvent* event) override {
        const QEvent::Type type = event->type();
        if (type != QEvent::KeyPress && type != QEvent::KeyRelease &&
            type != QEvent::ShortcutOverride)
            return false;
        auto* key = static_cast<QKeyEvent*>(event);
        if (!IsTabSwitchKey(*key))
            return false;
        CBasePage* page = EnclosingPage(watched);
        if (page == nullptr || page->parentWidget() == nullptr)
            return false;
        if (type == QEvent::ShortcutOverride)
            return true; // keep it from any shortcut inside the page
        QCoreApplication::postEvent(page->parentWidget(),
                                    new QKeyEvent(type, key->key(), key->modifiers(), key->text(),
                                                  key->isAutoRepeat(),
                                                  static_cast<ushort>(key->count())));
        return true;
    }
};

int g_pageCount = 0;
PageKeyFilter* g_filter = nullptr;

} // namespace

CBasePage::CBasePage(const QString& tabText, QWidget* parent) : QWidget(parent), tabText_(tabText) {
    if (g_pageCount++ == 0 && QCoreApplication::instance() != nullptr) {
        g_filter = new PageKeyFilter;
        QCoreApplication::instance()->installEventFilter(g_filter);
    }
}

CBasePage::~CBasePage() {
    if (--g_pageCount == 0 && g_filter != nullptr) {
        delete g_filter; // removes itself from the application's filters
        g_filter = nullptr;
    }
}

bool CBasePage::SetRunning(bool running) {
    const bool previous = running_;
    running_ = running;
    return previous;
}

void CBasePage::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
        event->accept(); // a page never closes; the dialog must not see these
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}

void CBasePage::SetScrolledContent(QWidget* content) {
    if (QLayout* layout = content->layout())
        layout->setContentsMargins(kMargin, kMargin, kMargin, kMargin);
    auto* area = new QScrollArea(this);
    area->setWidget(content);
    area->setWidgetResizable(true);
    area->setFrameShape(QFrame::NoFrame);
    // The area paints its viewport and the content in the window colour; the other pages
    // show the tab's pane, which styles draw in a colour of their own.
    area->viewport()->setAutoFillBackground(false);
    content->setAutoFillBackground(false);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(area);
}
