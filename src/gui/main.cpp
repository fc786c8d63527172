#include "app/CKalveraApp.h"
#include "app/Pictures.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication qapp(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Kalvera"));
    QApplication::setDesktopFileName(QStringLiteral("kalvera"));
    QApplication::setWindowIcon(kalvera::ApplicationIcon());
    kalvera::CKalveraApp app;
    if (!app.InitInstance(QApplication::arguments().mid(1)))
        return 1;
    return QApplication::exec();
}
