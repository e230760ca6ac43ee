#pragma once

#include "download/page/dialogs/dm_group_dlg.h"

class CDmLoginGroup;

/// The login of several tasks; Anonymous with the options' name and password when the
/// tasks differ.
class CDmGroupLoginDlg : public CDmGroupDlg {
    Q_OBJECT

  public:
    CDmGroupLoginDlg(std::vector<std::shared_ptr<CDmTask>> tasks, QWidget* parent = nullptr);
    void Apply() override;

    CDmLoginGroup* Login() const { return login_; }

  private:
    CDmLoginGroup* login_;
};
