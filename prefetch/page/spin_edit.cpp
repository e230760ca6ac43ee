/*
 * Implements a number edit that separates typing from checking. While the user types, validate
 * limits only the kind and number of characters; the range is tested when GetPos is called, and
 * the dialog can then show InvalidNumberText. The text in the line edit is the only store of the
 * number, so each reader parses it again.
 */
#include "prefetch/page/spin_edit.h"

#include "resources/string_table.h"

#include <QLineEdit>
#include <QStyle>
#include <QStyleOptionSpinBox>

#include <algorithm>

namespace {

/// Digits only: the ranges of the program's settings are never negative. Seven digits are
/// enough for every range and keep the text far from overflowing an int.
constexpr int kMaxDigits = 7;

} // namespace

CSpinEdit::CSpinEdit(int low, int high, QWidget* parent)
    : QAbstractSpinBox(parent), low_(low), high_(high) {
    setAccelerated(true);
    setCorrectionMode(QAbstractSpinBox::CorrectToPreviousValue);
    SetPos(low);
}

void CSpinEdit::SetPos(int value) {
    lineEdit()->setText(QString::number(value));
}

// On failure `value` keeps what it had. With a range of 1 to 60, the text "75" returns false and
// stays in the edit.
bool CSpinEdit::GetPos(int& value) const {
    bool ok = false;
    const int number = text().trimmed().toInt(&ok);
    if (!ok || number < low_ || number > high_)
        return false;
    value = number;
    return true;
}

QString CSpinEdit::RangeText() const {
    return tr("%1 to %2").arg(low_).arg(high_);
}

int CSpinEdit::ParsedOr(int fallback) const {
    bool ok = false;
    const int number = text().trimmed().toInt(&ok);
    return ok ? number : fallback;
}

// An empty edit is Intermediate, so the user can clear it before typing a new number. The range is
// deliberately not tested here.
QValidator::State CSpinEdit::validate(QString& input, int& /*pos*/) const {
    if (input.isEmpty())
        return QValidator::Intermediate;
    if (input.size() > kMaxDigits)
        return QValidator::Invalid;
    const bool digits =
        std::all_of(input.begin(), input.end(), [](QChar c) { return c.isDigit(); });
    return digits ? QValidator::Acceptable : QValidator::Invalid;
}

// Clamps twice: first the typed number, then the result. In a range of 1 to 60, one step down from
// "75" starts at 60 and gives 59; text that is no number starts at the low end.
void CSpinEdit::stepBy(int steps) {
    const int current = std::clamp(ParsedOr(low_), low_, high_);
    const int next = std::clamp(current + steps, low_, high_);
    SetPos(next);
    lineEdit()->selectAll();
}

QAbstractSpinBox::StepEnabled CSpinEdit::stepEnabled() const {
    if (isReadOnly())
        return StepNone;
    // Uses the number unclamped: at "75" in a range of 1 to 60 only the down arrow works.
    const int current = ParsedOr(low_);
    StepEnabled enabled = StepNone;
    if (current > low_)
        enabled |= StepDownEnabled;
    if (current < high_)
        enabled |= StepUpEnabled;
    return enabled;
}

QSize CSpinEdit::sizeHint() const {
    // The style must be applied first, or the font measured below could be the wrong one.
    ensurePolished();
    const QFontMetrics metrics(fontMetrics());
    // Room for the widest number of the range and the cursor.
    const int textWidth = metrics.horizontalAdvance(QString::number(high_) + QLatin1Char('0')) + 4;
    QStyleOptionSpinBox option;
    initStyleOption(&option);
    const QSize content(textWidth, lineEdit()->sizeHint().height());
    return style()->sizeFromContents(QStyle::CT_SpinBox, &option, content, this);
}

QSize CSpinEdit::minimumSizeHint() const {
    return sizeHint();
}

// Turns "&Minutes: " into "Minutes". The trim has to come before the colon test, or a trailing
// space would hide the colon.
QString PlainLabel(const QString& label) {
    QString plain = label;
    plain.remove(QLatin1Char('&'));
    plain = plain.trimmed();
    if (plain.endsWith(QLatin1Char(':')))
        plain.chop(1);
    return plain;
}

std::string InvalidNumberText(const QString& name, const CSpinEdit& spin) {
    return PlainLabel(name).toStdString() + ": " + resources::LoadString(223) +
           "\nEnter a number from " + spin.RangeText().toStdString() + ".";
}
