// The ZIP and alternative-URL dialogs for `./run screenshots`: the member list of an
// archive with some members chosen, a refused archive, View ZIP, and a mirror list.
#include "download/page/dialogs/dm_alter_url_dlg.h"
#include "download/page/zip/dm_view_zip_dlg.h"
#include "download/page/zip/select_zip_dlg.h"
#include "pagekit/screenshot_list.h"

namespace {

// Eight made-up members, two of them chosen, with paths of different depth and sizes from about 1
// KB to 2.8 MB, so that the list shows varied rows.
CZipFileInfoArray SampleMembers() {
    struct Row {
        const char* name;
        uint32_t size;
        uint32_t compressed;
        bool chosen;
    };
    const Row rows[] = {
        {"README.txt", 4210, 1893, false},
        {"bin/tarnwick", 2811904, 1104388, true},
        {"bin/twdl", 402112, 170311, false},
        {"share/doc/changes.html", 88123, 20411, false},
        {"share/icons/tarnwick.svg", 12044, 4102, true},
        {"share/locale/de/tarnwick.mo", 61420, 23007, false},
        {"share/locale/fr/tarnwick.mo", 60988, 22840, false},
        {"LICENSE", 1101, 612, false},
    };
    CZipFileInfoArray members;
    for (const Row& row : rows) {
        // 17 May 2021, 10:42 in the DOS packing.
        const uint32_t date = ((2021 - 1980) << 9) | (5 << 5) | 17;
        // Hours start at bit 11 and minutes at bit 5; the low five bits, which count two-second
        // steps, stay 0. 10:42 gives 20480 + 1344 = 21824, or 0x5540.
        const uint32_t time = (10 << 11) | (42 << 5);
        // The date goes in the upper 16 bits and the time in the lower: 0x52B1 and 0x5540 make
        // 0x52B15540. The shift binds tighter than the |, so no brackets are needed.
        members.Add({row.name, row.size, row.compressed, date << 16 | time, row.chosen});
    }
    return members;
}

} // namespace

// Registers four dialogs, each as a name and a function that builds it and passes on its
// ownership. The functions capture nothing, so they depend on no local data of this call.
void AddDownloadDialogScreenshots(CScreenshotList& list) {
    list.Add("dialog-select-zip", [] {
        return std::make_unique<CSelectZipDlg>("http://mirror.example/pub/tarnwick-3.0.zip",
                                               SampleMembers(), true);
    });
    list.Add("dialog-select-zip-zip64", [] {
        // Kept in a variable because the problem text has to be set before the dialog is handed
        // over. The member list is empty, as for an archive whose directory was not read.
        auto dialog = std::make_unique<CSelectZipDlg>("http://mirror.example/pub/huge.zip",
                                                      CZipFileInfoArray(), false);
        dialog->SetProblem("The archive is in ZIP64 format (more than 65535 members or larger "
                           "than 4 GB), which partial download does not support; load the "
                           "whole file");
        return dialog;
    });
    list.Add("dialog-view-zip", [] {
        return std::make_unique<CDmViewZipDlg>(nullptr, "ftp://ftp.example/pub/archive.zip");
    });
    list.Add("dialog-alternative-urls", [] {
        CDmTaskUrlArray urls;
        urls.SetUrls({"http://mirror.example/pub/tarnwick-3.0.zip",
                      "ftp://ftp.example.org/mirrors/tarnwick/tarnwick-3.0.zip",
                      "http://downloads.example.net/tarnwick/3.0/tarnwick-3.0.zip"});
        // The second argument repeats the first address of the list, so the sample has one entry
        // equal to the address passed with it.
        return std::make_unique<CDmAlterUrlDlg>(urls,
                                                "http://mirror.example/pub/tarnwick-3.0.zip");
    });
}
