#include "app/CKalveraApp.h"
#include "app/KalveraApplication.h"
#include "app/Pictures.h"

int main(int argc, char** argv) {
    kalvera::KalveraApplication qapp(argc, argv);
    kalvera::KalveraApplication::setWindowIcon(kalvera::ApplicationIcon());
    kalvera::CKalveraApp app;
    if (!app.InitInstance(kalvera::KalveraApplication::arguments().mid(1)))
        return 1;
    return kalvera::KalveraApplication::exec();
}
