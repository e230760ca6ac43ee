// The floor of the start-up benchmark: the least a Qt Widgets program does to show a window.
#include <QApplication>
#include <QDialog>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QDialog dialog;
    dialog.setWindowTitle("Floor");
    dialog.resize(640, 480);
    dialog.show();
    return app.exec();
}
