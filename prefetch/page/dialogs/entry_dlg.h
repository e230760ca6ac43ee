#pragma once

#include <QDialog>

#include <string>

class QLabel;
class QLineEdit;

/// A small dialog that asks for one line of text: a label, the edit and OK / Cancel. The
/// edit has the focus when the dialog opens; OK takes its text as it stands (the list that
/// receives it judges it).
class CEntryDlg : public QDialog {
    Q_OBJECT

  public:
    CEntryDlg(const QString& caption, const QString& label, QWidget* parent = nullptr);

    std::string Text() const;
    void SetText(const std::string& text);
    QLineEdit* Edit() const { return edit_; }

  private:
    QLabel* label_;
    QLineEdit* edit_;
};
