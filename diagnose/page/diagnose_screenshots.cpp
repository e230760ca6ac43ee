// The Diagnose tab and the diagnosis dialog for `./run screenshots`: the tab empty, with a
// finished diagnosis, and the dialog while it pings.
#include "diagnose/page/diagnose_dlg.h"
#include "diagnose/page/page_diagnose.h"
#include "pagekit/screenshot_list.h"

#include <QLineEdit>
#include <QProgressBar>

void AddDiagnoseScreenshots(CScreenshotList& list) {
    list.Add("page-diagnose", [] { return std::make_unique<CPageDiagnose>(); });
    list.Add("page-diagnose-result", [] {
        auto page = std::make_unique<CPageDiagnose>();
        page->UrlBox()->setText("http://www.example.com:8080/reports/");
        page->ShowResult("http://www.example.com:8080/reports/",
                         "Requested port on specified host does not answer\r\n"
                         "Wait for several hours and try once more");
        return page;
    });
    list.Add("dialog-diagnosing-url", [] {
        auto dialog =
            std::make_unique<CDiagnoseDlg>("http://www.example.com/reports/", nullptr, false);
        dialog->OnStep(292);
        dialog->Progress()->setValue(17);
        return dialog;
    });
}
