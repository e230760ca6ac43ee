/*
 * Formats the primary screen's logical size; at a scale factor of 2 a 2048 x 1536 display gives
 * "1024x768".
 */
#include "pagekit/screen.h"

#include "app/ui_helpers.h"

#include <QGuiApplication>
#include <QScreen>

#include <cstdio>

void GetScreenSizeText(std::string& text, int& width, int& height) {
    width = height = 0;
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        width = screen->geometry().width();
        height = screen->geometry().height();
    }
    // Two ints of at most 11 characters, the x and the final zero need 24 bytes.
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%dx%d", width, height);
    text = buffer;
}

std::string ScreenSizeText() {
    std::string text;
    int width = 0;
    int height = 0;
    GetScreenSizeText(text, width, height);
    return text;
}
