#include "pagekit/empty_hint.h"

#include <QLabel>
#include <QVBoxLayout>

QLabel* AddEmptyHint(QWidget* viewport, const QString& text) {
    auto* label = new QLabel(text, viewport);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignCenter);
    label->setEnabled(false);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Laid out by the viewport itself, so the text follows every resize of the list.
    auto* layout = new QVBoxLayout(viewport);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->addWidget(label);
    return label;
}
