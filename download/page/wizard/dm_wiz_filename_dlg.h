#pragma once

#include "download/wizard/dm_wiz_item.h"

#include <QDialog>

#include <string>

class QLineEdit;

/// "Change File Name": a picked link's URL and title, and its local name to edit.
class CDmWizFilenameDlg : public QDialog {
    Q_OBJECT

  public:
    explicit CDmWizFilenameDlg(const CDmWizItem& item, QWidget* parent = nullptr);

    /// The typed name made a valid file name (after OK).
    std::string FileName() const { return name_; }
    QLineEdit* NameEdit() const { return edit_; }

    void accept() override;

  private:
    QLineEdit* edit_;
    std::string name_;
};
