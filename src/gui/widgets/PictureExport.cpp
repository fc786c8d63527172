#include "widgets/PictureExport.h"

#include "widgets/PrintReportText.h"
#include "widgets/QtUserInterface.h"

#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>

namespace kalvera {

namespace {

// Paper devices have many dots per inch; the picture is laid out at screen size and scaled to the page,
// so that fonts and marks keep their proportions.
bool DrawScaledToPage(QPaintDevice& device, const PictureRenderer& render) {
    QPainter painter;
    if (!painter.begin(&device))
        return false;
    const QRect page = painter.viewport();
    const QSize logical(1100, 1100 * page.height() / std::max(1, page.width()));
    painter.setWindow(QRect(QPoint(0, 0), logical));
    // Point sizes follow the device's resolution, not the window: size the text in window units.
    QFont font = painter.font();
    font.setPixelSize(13);
    painter.setFont(font);
    render(painter, QRect(QPoint(0, 0), logical));
    return painter.end();
}

} // namespace

bool SavePicturePng(const QString& path, QSize size, const PictureRenderer& render) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        render(painter, image.rect());
    }
    return image.save(path, "PNG");
}

bool SavePicturePdf(const QString& path, const QString& title, const PictureRenderer& render) {
    QPdfWriter writer(path);
    writer.setTitle(title);
    writer.setCreator(QStringLiteral("Kalvera"));
    writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Landscape,
                                     QMarginsF(10, 10, 10, 10), QPageLayout::Millimeter));
    return DrawScaledToPage(writer, render);
}

namespace {

// Asks for the file and writes it with save; a file that cannot be written is told.
void ExportPicture(QtUserInterface& ui, const QString& title, const QString& kind, const QString& filter,
                   const QString& suffix, const std::function<bool(const QString&)>& save) {
    QString path;
    if (!ui.ChooseFile(QStringLiteral("Export %1 as %2").arg(title, kind), filter, suffix, true, QString(),
                       path))
        return;
    if (!save(path))
        ui.WarnPlain(QStringLiteral("The picture could not be written to %1.").arg(path));
}

} // namespace

void ExportPicturePng(QtUserInterface& ui, const QString& title, QSize size, const PictureRenderer& render) {
    ExportPicture(ui, title, QStringLiteral("PNG"), QStringLiteral("PNG pictures (*.png)"),
                  QStringLiteral("png"),
                  [&](const QString& path) { return SavePicturePng(path, size, render); });
}

void ExportPicturePdf(QtUserInterface& ui, const QString& title, const PictureRenderer& render) {
    ExportPicture(ui, title, QStringLiteral("PDF"), QStringLiteral("PDF documents (*.pdf)"),
                  QStringLiteral("pdf"),
                  [&](const QString& path) { return SavePicturePdf(path, title, render); });
}

void PrintPicture(QWidget* parent, const PictureRenderer& render) {
    if (ChoosePrintAllPages(parent))
        DrawScaledToPage(ApplicationPrinter(), render);
}

} // namespace kalvera
