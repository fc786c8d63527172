// The widgets benchmarks run on the offscreen platform, in the C locale, with message boxes recorded
// rather than shown so that a warning cannot hold a case up.
#include "widgets/QtUserInterface.h"

#include <QApplication>
#include <QLocale>

#include <benchmark/benchmark.h>

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QLocale::setDefault(QLocale::c());
    kalvera::QtUserInterface::SetUnattended(true);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
