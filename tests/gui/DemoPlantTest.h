#pragma once

#include "GuiTestSupport.h"

#include "database/Database.h"
#include "widgets/QtUserInterface.h"

#include <QLocale>
#include <QObject>
#include <QTemporaryDir>

#include <memory>
#include <string>

namespace kalvera::test {

// The base of the dialog tests over the demo plant: the C locale and unattended messages for the run,
// and for each test function the user interface's test state cleared and a new demo plant database (in
// a temporary folder, or on the test server in a run for it), removed after it. A test class that needs
// more set-up declares its own init or cleanup and calls these first.
class DemoPlantTest : public QObject {
    Q_OBJECT

protected slots:
    void initTestCase() {
        QLocale::setDefault(QLocale::c());
        QtUserInterface::SetUnattended(true);
        KALVERA_SKIP_WITHOUT_SERVER();
    }
    void init() {
        QtUserInterface::ClearTestState();
        dir_ = std::make_unique<QTemporaryDir>();
        path_ = places_.Make(dir_->path(), QStringLiteral("demo.kvdb"));
        db_ = NewDemoPlant(path_);
    }
    void cleanup() {
        fileTwin_.reset();
        db_.reset();
        places_.Drop();
        dir_.reset();
    }

protected:
    // In a run for the server, the same demo plant in a file, made when first asked: what the test's own
    // database gives before the test changes it, the file must give byte for byte. Null on files.
    Database* FileTwin() {
        if (!OnServer())
            return nullptr;
        if (!fileTwin_)
            fileTwin_ = NewDemoPlant(dir_->filePath("file-engine.kvdb").toStdString());
        return fileTwin_.get();
    }

#ifdef KALVERA_CLI_PATH
    // What `kalvera-cli optimize WHAT` prints for the request on the test's demo plant; asked before the
    // test changes the plant. In a run for the server the same request on the file twin must print the
    // same, byte for byte.
    std::string CliReport(const QString& what, const QByteArray& request, const QStringList& more = {}) {
        const QString requestPath = dir_->filePath("request.json");
        const std::string report = CliOptimizeReport(what, path_, requestPath, request, more);
        if (Database* twin = FileTwin()) {
            if (CliOptimizeReport(what, twin->Path(), requestPath, request, more) != report)
                QTest::qFail("the server's report differs from the file's", __FILE__, __LINE__);
        }
        return report;
    }
#endif

    QtUserInterface ui_;
    std::unique_ptr<QTemporaryDir> dir_;
    DatabasePlaces places_;
    std::string path_; // the demo plant's database: a file, or a URI in a run for the server
    std::unique_ptr<Database> db_;
    std::unique_ptr<Database> fileTwin_;
};

} // namespace kalvera::test
