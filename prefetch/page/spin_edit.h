#pragma once

#include <QAbstractSpinBox>

#include <string>

/// A number edit with up and down arrows and a valid range. Unlike QSpinBox it never
/// corrects what the user typed: a number outside the range stays in the edit, and GetPos
/// reports it, so that the dialog can refuse it with a message instead of changing it
/// silently. The arrows step within the range.
class CSpinEdit : public QAbstractSpinBox {
    Q_OBJECT

  public:
    CSpinEdit(int low, int high, QWidget* parent = nullptr);

    int Low() const { return low_; }
    int High() const { return high_; }
    /// Shows the number as it is, also one outside the range.
    void SetPos(int value);
    /// The number in the edit; false when the text is not a number within the range.
    bool GetPos(int& value) const;
    /// The range as the user reads it, e.g. "1 to 60".
    QString RangeText() const;

    /// The arrows: from the number in the edit (or the range's end when it lies outside),
    /// never beyond the range.
    void stepBy(int steps) override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

  protected:
    QValidator::State validate(QString& input, int& pos) const override;
    StepEnabled stepEnabled() const override;

  private:
    /// The number in the edit, or `fallback` when the text is no number.
    int ParsedOr(int fallback) const;

    int low_;
    int high_;
};

/// A label as a name in a sentence: without its mnemonic mark and closing colon.
QString PlainLabel(const QString& label);

/// The text of the message that refuses a number: "%s: %s" of the edit's name and
/// "Invalid value", followed by the valid range.
std::string InvalidNumberText(const QString& name, const CSpinEdit& spin);
