#include "optimize/COptimizationResults.h"

#include "widgets/WaitCursor.h"

#include "optimize/BlendChartView.h"
#include "widgets/HandlerGuard.h"
#include "widgets/HelpDialog.h"
#include "widgets/PictureExport.h"
#include "widgets/PrintReportText.h"
#include "widgets/QtUserInterface.h"

#include <QDialogButtonBox>
#include <QFontInfo>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabWidget>
#include <QTextDocument>
#include <QVBoxLayout>

#include <algorithm>

namespace kalvera {

QString ReportForDisplay(const std::string& report) {
    // One pass over the bytes, a line at a time: QString::replace takes seconds on a report of tens of
    // megabytes, and so does a byte at a time on one of hundreds.
    std::string text;
    text.reserve(report.size());
    size_t from = 0;
    for (size_t cr = report.find("\r\n"); cr != std::string::npos; cr = report.find("\r\n", from)) {
        text.append(report, from, cr - from);
        from = cr + 1; // the "\n" starts the next piece
    }
    text.append(report, from, std::string::npos);
    return QString::fromStdString(text);
}

std::string ReportFromDisplay(const QString& text) {
    QString report = text;
    report.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
    return report.toStdString();
}

namespace {

bool PrintableAscii(const QString& line) {
    return std::all_of(line.begin(), line.end(),
                       [](QChar c) { return c.unicode() >= 0x20 && c.unicode() < 0x7f; });
}

} // namespace

QString ChartTitle(const std::string& report, const QString& otherwise) {
    const std::string first = report.substr(0, report.find_first_of("\r\n"));
    const QString line = QString::fromStdString(first).trimmed();
    return line.isEmpty() ? otherwise : line;
}

int WidestLine(const QFont& font, const QString& text) {
    // Measuring every line of a whole quarry's report takes longer than the rest of the dialog. In a
    // fixed-pitch font the printable ASCII characters share one advance, so of the lines made of them
    // only the longest is measured; any other line (tabs, other scripts, fallback fonts) is measured.
    const QFontMetrics metrics(font);
    const bool fixedPitch = QFontInfo(font).fixedPitch();
    int widest = 0;
    qsizetype longestPlain = -1;
    QString longest;
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        if (fixedPitch && PrintableAscii(line)) {
            if (line.size() > longestPlain) {
                longestPlain = line.size();
                longest = line;
            }
        } else {
            widest = std::max(widest, metrics.horizontalAdvance(line));
        }
    }
    return longestPlain < 0 ? widest : std::max(widest, metrics.horizontalAdvance(longest));
}

COptimizationResults::COptimizationResults(const QString& title, const std::string& report,
                                           SaveButton saveButton, QWidget* parent)
    : QDialog(parent), save_(std::move(saveButton.save)) {
    setWindowTitle(title);
    reportEdit_ = new QPlainTextEdit(this);
    reportEdit_->setObjectName(QStringLiteral("reportEdit"));
    reportEdit_->setMinimumSize(640, 420);
    reportEdit_->setLineWrapMode(QPlainTextEdit::NoWrap);
    reportEdit_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    reportEdit_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    reportEdit_->setFont(ReportFont());
    reportEdit_->setPlainText(ReportForDisplay(report));

    auto* printButton = new QPushButton(tr("&Print"), this);
    printButton->setObjectName(QStringLiteral("printButton"));
    printButton->setAutoDefault(false);
    saveButton_ = new QPushButton(saveButton.text, this);
    saveButton_->setObjectName(saveButton.objectName);
    saveButton_->setAutoDefault(false);
    auto* buttonBox = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    buttonBox->setObjectName(QStringLiteral("buttonBox"));

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(printButton);
    buttons->addWidget(saveButton_);
    buttons->addStretch();
    buttons->addWidget(buttonBox);
    // The chart beside the report, with its own exports under the report's title.
    chart_ = new BlendChartView(this);
    auto* chartScroll = new QScrollArea(this);
    chartScroll->setWidget(chart_);
    chartScroll->setWidgetResizable(true);
    auto* pngButton = new QPushButton(tr("Export P&NG..."), this);
    pngButton->setObjectName(QStringLiteral("chartPngButton"));
    pngButton->setAutoDefault(false);
    auto* pdfButton = new QPushButton(tr("Export P&DF..."), this);
    pdfButton->setObjectName(QStringLiteral("chartPdfButton"));
    pdfButton->setAutoDefault(false);
    auto* chartPage = new QWidget(this);
    auto* chartButtons = new QHBoxLayout;
    chartButtons->addStretch();
    chartButtons->addWidget(pngButton);
    chartButtons->addWidget(pdfButton);
    auto* chartLayout = new QVBoxLayout(chartPage);
    chartLayout->addWidget(chartScroll, 1);
    chartLayout->addLayout(chartButtons);
    auto* tabs = new QTabWidget(this);
    tabs_ = tabs;
    tabs->setObjectName(QStringLiteral("resultTabs"));
    tabs->addTab(reportEdit_, tr("Report"));
    tabs->addTab(chartPage, tr("Chart"));

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(tabs);
    layout->addLayout(buttons);
    // Exported charts carry the report's own title line, which every optimization spells right.
    const QString chartTitle = ChartTitle(report, title);
    auto render = [this, chartTitle](QPainter& p, const QRect& r) { chart_->Render(p, r, chartTitle); };
    connect(pngButton, &QPushButton::clicked, this, [this, chartTitle, render] {
        QtUserInterface ui(this);
        ExportPicturePng(ui, chartTitle, QSize(1100, std::max(400, chart_->sizeHint().height() + 60)),
                         render);
    });
    connect(pdfButton, &QPushButton::clicked, this, [this, chartTitle, render] {
        QtUserInterface ui(this);
        ExportPicturePdf(ui, chartTitle, render);
    });
    setTabOrder(reportEdit_, printButton);
    setTabOrder(printButton, saveButton_);
    setTabOrder(saveButton_, buttonBox);

    FitReportWidth();
    InstallDialogHelp(this, QStringLiteral("results.html"));

    connect(printButton, &QPushButton::clicked, this, &COptimizationResults::OnPrint);
    connect(saveButton_, &QPushButton::clicked, this, &COptimizationResults::OnSave);
    connect(buttonBox, &QDialogButtonBox::accepted, this, &QDialog::accept);
}

COptimizationResults::~COptimizationResults() = default;

void COptimizationResults::SetChart(BlendChart chart) {
    chart_->SetChart(std::move(chart));
}

void COptimizationResults::SetExplanation(std::function<std::string()> explain) {
    explain_ = std::move(explain);
    if (explainEdit_)
        return;
    explainEdit_ = new QPlainTextEdit(this);
    explainEdit_->setObjectName(QStringLiteral("explainText"));
    explainEdit_->setReadOnly(true);
    explainEdit_->setLineWrapMode(QPlainTextEdit::NoWrap);
    explainEdit_->setFont(reportEdit_->font());
    const int index = tabs_->addTab(explainEdit_, tr("Explain"));
    connect(tabs_, &QTabWidget::currentChanged, this, [this, index](int current) {
        if (current != index || !explain_)
            return;
        WaitCursor wait;
        const std::string text = explain_();
        explain_ = nullptr;
        explainEdit_->setPlainText(QString::fromStdString(text));
    });
}

QString COptimizationResults::ExplanationShown() const {
    return explainEdit_ ? explainEdit_->toPlainText() : QString();
}

void COptimizationResults::FitReportWidth() {
    FitToReport(*this, *reportEdit_, reportEdit_->toPlainText(), 0);
}

void FitToReport(QDialog& dialog, QPlainTextEdit& report, const QString& text, int beside) {
    // Wide enough for the longest report line in its fixed-width font, within the screen; the height is
    // what the layout asks.
    const QFontMetrics metrics(report.font());
    const int longest = WidestLine(report.font(), text);
    const int frame = 2 * report.frameWidth() + 2 * static_cast<int>(report.document()->documentMargin()) +
                      report.verticalScrollBar()->sizeHint().width() + metrics.averageCharWidth();
    const QMargins margins = dialog.layout()->contentsMargins();
    int width = longest + frame + beside + margins.left() + margins.right();
    if (const QScreen* shown = dialog.screen())
        width = std::min(width, shown->availableGeometry().width() - 40);
    const QSize hint = dialog.sizeHint();
    dialog.resize(std::max(width, hint.width()), hint.height());
}

std::string COptimizationResults::ReportText() const {
    return ReportFromDisplay(reportEdit_->toPlainText());
}

void COptimizationResults::OnPrint() {
    // What is printed is the text as the user may have edited it.
    PrintReportText(this, QString::fromStdString(ReportText()));
}

void COptimizationResults::OnSave() {
    if (!save_)
        return;
    // Message boxes of the save stand over this dialog; a failed save wrote nothing and the dialog stays
    // open, so the user can try another name.
    QtUserInterface ui(this);
    Guarded(ui, [&] { save_(ui); });
}

} // namespace kalvera
