#pragma once

#include "download/page/wizard/dm_wiz_sheet.h"

class CDmLoginGroup;
class QLineEdit;

/// Step 1: the URL of the page or FTP directory and the login; Next fetches it.
class CDmWizPage1 : public CDmWizPage {
    Q_OBJECT

  public:
    explicit CDmWizPage1(CDmWizSheet& sheet);

    bool validatePage() override;

    QLineEdit* UrlEdit() const { return url_; }
    CDmLoginGroup* Login() const { return login_; }

  private:
    QLineEdit* url_;
    CDmLoginGroup* login_;
};
