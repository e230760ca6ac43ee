#pragma once

#include <QString>
#include <QWidget>

#include <cstdint>
#include <string>
#include <vector>

class COptions;
class CSpinEdit;
class QBoxLayout;
class QAbstractButton;
class QCheckBox;

/// A page of the Options dialog. It shows the settings it edits from the dialog's copy of
/// the options (ToControls), stores them back (FromControls) and checks the controls
/// (Validate). Check boxes and number edits bound with AddCheck and AddSpin are handled
/// here; a page adds what else it edits by overriding the four operations and calling the
/// base.
class CBaseOptionsPage : public QWidget {
    Q_OBJECT

  public:
    explicit CBaseOptionsPage(const QString& title, QWidget* parent = nullptr);

    const QString& Title() const { return title_; }
    /// Stores the copy and shows its values.
    void AttachOptions(COptions* options);
    /// Shows the copy's values (nothing when no copy is attached).
    virtual void ToControls();
    /// Stores the controls' values into the copy. A number edit whose text is not a number
    /// of its range leaves its setting as it was (Validate refuses such a page first).
    virtual void FromControls();
    /// True when every enabled number edit holds a number of its range; otherwise says so
    /// in a message box, puts the focus into the edit and returns false.
    virtual bool Validate();
    /// Copies exactly the settings this page edits from one options object to another.
    virtual void CopyEdited(const COptions& from, COptions& to) const;
    /// Lays the page out for `width` pixels: the rows added with AddFlowingRow stand side
    /// by side where they fit and one above the other where they do not, so that a narrow
    /// dialog scrolls down, never sideways.
    void FitWidth(int width);

  protected:
    COptions* Options() const { return options_; }
    /// A check box bound to a flag of the options.
    QCheckBox* AddCheck(const QString& text, uint8_t COptions::*setting);
    /// A number edit with its range bound to a number of the options; `name` names it in
    /// the message that refuses a number outside the range.
    CSpinEdit* AddSpin(int low, int high, int32_t COptions::*setting, const QString& name);
    /// Shows an error box and puts the focus into `focus`; false.
    bool Refuse(QWidget* focus, const std::string& text);
    /// A row whose parts may stack when the page is narrow (see FitWidth).
    QBoxLayout* AddFlowingRow();

  private:
    std::vector<QBoxLayout*> flowingRows_;
    int wideWidth_ = 0; ///< the least width at which the rows stand side by side

    struct FlagBinding {
        QAbstractButton* button;
        uint8_t COptions::*setting;
    };
    struct NumberBinding {
        CSpinEdit* spin;
        int32_t COptions::*setting;
        QString name;
    };

    QString title_;
    COptions* options_ = nullptr;
    std::vector<FlagBinding> flags_;
    std::vector<NumberBinding> numbers_;
};
