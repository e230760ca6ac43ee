// The Download tab and its dialogs for `./run screenshots` (filled in with the pictures).
#include "ui/core/screenshot_list.h"

void AddDownloadScreenshots(CScreenshotList&) {}
