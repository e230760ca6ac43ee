#pragma once

#include "pagekit/base_page.h"

#include <string>

class CDropTargetEx;
class QLabel;
class QLineEdit;
class QPushButton;

/// The Diagnose tab: a URL (typed, or a link dropped on the box) and the button that
/// diagnoses it in the diagnosis dialog; the last verdict stays on the page.
class CPageDiagnose : public CBasePage {
    Q_OBJECT

  public:
    /// The text of its tab.
    static QString Title();
    explicit CPageDiagnose(QWidget* parent = nullptr);

    /// What the button does: the trimmed text of the box diagnosed in the dialog.
    void OnDiagnose();
    /// Shows a finished diagnosis under the box.
    void ShowResult(const std::string& url, const std::string& result);

    QLineEdit* UrlBox() const { return url_; }
    QPushButton* DiagnoseButton() const { return diagnose_; }
    QLabel* ResultLabel() const { return result_; }

  private:
    QLineEdit* url_ = nullptr;
    QPushButton* diagnose_ = nullptr;
    QLabel* result_ = nullptr;
    CDropTargetEx* drop_ = nullptr;
};
