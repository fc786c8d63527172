#pragma once

#include <QRect>
#include <QSize>
#include <QString>

#include <functional>

class QPainter;
class QWidget;

namespace kalvera {

class QtUserInterface;

// Draws a picture (a map, a chart) into a rectangle of any paint device.
using PictureRenderer = std::function<void(QPainter&, const QRect&)>;

// Writes the picture at the given pixel size as a PNG file; false when the file cannot be written.
bool SavePicturePng(const QString& path, QSize size, const PictureRenderer& render);
// Writes the picture on one landscape A4 page of a PDF file, with the title as the document's title.
bool SavePicturePdf(const QString& path, const QString& title, const PictureRenderer& render);

// The export buttons: asks for the file name, writes the file and tells when it could not be written.
void ExportPicturePng(QtUserInterface& ui, const QString& title, QSize size, const PictureRenderer& render);
void ExportPicturePdf(QtUserInterface& ui, const QString& title, const PictureRenderer& render);
// Prints the picture on the program's printer through the print dialog; cancelling prints nothing.
void PrintPicture(QWidget* parent, const PictureRenderer& render);

} // namespace kalvera
