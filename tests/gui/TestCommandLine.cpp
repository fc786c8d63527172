// The desktop program's command line: --help and --version answered without a display, and its
// manual page in step with the help.
#include "app/CommandLine.h"

#include "KalveraVersion.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTest>

#include <optional>

namespace {

// Collects the distinct option spellings in a text, so order and repeats don't matter when the
// help and the manual are compared.
QSet<QString> Options(const QString& text) {
    QSet<QString> found;
    // The lookbehind keeps a hyphen inside a word, as in "read-only", or the second hyphen of
    // "--version" from starting a match.
    const QRegularExpression pattern(QStringLiteral("(?<![\\w-])--?[a-z][a-z-]*"));
    for (auto it = pattern.globalMatch(text); it.hasNext();)
        found.insert(it.next().captured());
    return found;
}

} // namespace

class TestCommandLine : public QObject {
    Q_OBJECT
private slots:
    void answersHelpAndVersion_data();
    void answersHelpAndVersion();
    void programAnswersWithoutADisplay();
    void manualNamesTheOptionsOfTheHelp();
};

// Qt Test runs answersHelpAndVersion once for each row here, pairing the two by the _data suffix.
void TestCommandLine::answersHelpAndVersion_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("answered");
    QTest::addColumn<QString>("text");
    const QString version = QStringLiteral("kalvera %1\n").arg(QLatin1String(kalvera::kVersion));
    QTest::newRow("none") << QStringList{} << false << QString();
    QTest::newRow("project") << QStringList{QStringLiteral("plant.kvr")} << false << QString();
    QTest::newRow("Qt option") << QStringList{QStringLiteral("-platform"), QStringLiteral("offscreen")}
                               << false << QString();
    QTest::newRow("version") << QStringList{QStringLiteral("--version")} << true << version;
    // The help option is answered even when a project name comes before it.
    QTest::newRow("help after a project")
        << QStringList{QStringLiteral("plant.kvr"), QStringLiteral("--help")} << true
        << kalvera::CommandLineHelp();
    QTest::newRow("short help") << QStringList{QStringLiteral("-h")} << true << kalvera::CommandLineHelp();
}

void TestCommandLine::answersHelpAndVersion() {
    QFETCH(QStringList, arguments);
    QFETCH(bool, answered);
    QFETCH(QString, text);
    QString out;
    const std::optional<int> status = kalvera::AnswerInformationOptions(arguments, out);
    QCOMPARE(status.has_value(), answered);
    if (status)
        QCOMPARE(*status, 0);
    // Compared for unanswered rows too: out must then still be empty.
    QCOMPARE(out, text);
}

void TestCommandLine::programAnswersWithoutADisplay() {
    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // An inherited platform or display setting could hide that the program needs a display to
    // answer.
    for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
        env.remove(QLatin1String(name));
    program.setProcessEnvironment(env);
    program.start(QStringLiteral(KALVERA_GUI_PATH), {QStringLiteral("--version")});
    // This is also false if the program could not be started, so the start needs no check of its
    // own.
    QVERIFY(program.waitForFinished(30000));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);
    QCOMPARE(QString::fromLocal8Bit(program.readAllStandardOutput()),
             QStringLiteral("kalvera %1\n").arg(QLatin1String(kalvera::kVersion)));
}

void TestCommandLine::manualNamesTheOptionsOfTheHelp() {
    QFile file(QStringLiteral(KALVERA_PACKAGING_DIR "/kalvera.1.in"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QString manual = QString::fromUtf8(file.readAll());
    // Font escapes go first: "\fB\-\-version\fR" becomes "\-\-version", then "--version" below. A
    // leftover "B" before the hyphens would make the lookbehind in Options reject the match.
    manual.replace(QRegularExpression(QStringLiteral("\\\\f[BIRP]")), QString());
    manual.replace(QStringLiteral("\\-"), QStringLiteral("-"));
    // Drops the macro name that opens a line but keeps its arguments, and \1 puts back the
    // newline.
    manual.replace(QRegularExpression(QStringLiteral("(^|\\n)\\.[A-Z]+ ?")), QStringLiteral("\\1"));
    const QSet<QString> helped = Options(kalvera::CommandLineHelp());
    QVERIFY(helped.contains(QStringLiteral("--version")));
    QVERIFY(helped.contains(QStringLiteral("-platform")));
    // Equality works both ways: an option found in only one of the texts fails. The manual must
    // also name -h, whether or not the help lists it.
    QCOMPARE(Options(manual), helped | QSet<QString>{QStringLiteral("-h")});
}

QTEST_MAIN(TestCommandLine)
#include "TestCommandLine.moc"
