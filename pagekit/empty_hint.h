#pragma once

#include <QString>

class QLabel;
class QWidget;

/// A greyed text in the middle of an empty list's viewport that says what fills the list;
/// the caller shows it while the list is empty. It follows every resize of the list and
/// lets the mouse through to it.
QLabel* AddEmptyHint(QWidget* viewport, const QString& text);
