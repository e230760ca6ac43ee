#include "ui/browser_install.h"

void InstallBrowserHelpers() {
    // The browser integration fills this step when its helper libraries (tw3ie4, tw3ie3)
    // exist: it reads the Internet Explorer version and calls the matching library's
    // registration entry. Until then there is nothing to install.
}
