/*
 * Answers the information options straight from the raw arguments, or else sets up the application
 * and runs its event loop.
 */
#include "app/CKalveraApp.h"
#include "app/CommandLine.h"
#include "app/FileTypes.h"
#include "app/KalveraApplication.h"
#include "app/Pictures.h"

#include <cstdio>

int main(int argc, char** argv) {
    // --help and --version answer before the application object, which needs a display.
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    QString text;
    if (const std::optional<int> status = kalvera::AnswerInformationOptions(arguments, text)) {
        std::fputs(text.toLocal8Bit().constData(), stdout);
        return *status;
    }
    kalvera::UseOwnFileTypes();
    kalvera::KalveraApplication qapp(argc, argv);
    kalvera::KalveraApplication::setWindowIcon(kalvera::ApplicationIcon());
    kalvera::CKalveraApp app;
    // The program name is dropped from the arguments. A failed start ends with status 1 before the
    // event loop is entered.
    if (!app.InitInstance(kalvera::KalveraApplication::arguments().mid(1)))
        return 1;
    return kalvera::KalveraApplication::exec();
}
