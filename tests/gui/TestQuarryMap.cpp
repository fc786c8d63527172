// The quarry map over the demo plant: its picture export, and picking on it from "Optimize Blasts".
#include "database/Database.h"
#include "database/DemoPlant.h"
#include "database/Schema.h"
#include "map/CQuarryMap.h"
#include "map/QuarryMapView.h"
#include "optimize/BlendChartView.h"
#include "optimize/blast/BlastOptimizationDialogRules.h"
#include "optimize/blast/COptimizeBlasts.h"
#include "widgets/QtUserInterface.h"

#include "DemoPlantTest.h"
#include "GuiTestSupport.h"
#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QToolTip>
#include <QWheelEvent>

#include <algorithm>
#include <memory>

using namespace kalvera;
using kalvera::test::Child;

namespace {

// Builds one mouse event at a widget-local point and delivers it synchronously, so its effect can
// be checked on the next line. `buttons` is the state after the event, as Qt defines it: Left for
// the press and the moves, none for the release.
void Send(QWidget* w, QEvent::Type type, QPointF at, Qt::MouseButtons buttons,
          Qt::KeyboardModifiers modifiers) {
    // A move names no button as its cause; a press or release names the left one. The global
    // position is derived from the local one so that the two agree.
    QMouseEvent event(type, at, w->mapToGlobal(at), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                      buttons, modifiers);
    QApplication::sendEvent(w, &event);
}

// A left-button drag from a to b in three moves.
void Drag(QWidget* w, QPointF a, QPointF b, Qt::KeyboardModifiers modifiers) {
    // The modifiers go with each event of the drag, so the view sees the same keys wherever it
    // looks at them.
    Send(w, QEvent::MouseButtonPress, a, Qt::LeftButton, modifiers);
    // The last step, 1.0, lands exactly on b, so the release adds no further movement. From (100,
    // 100) to (200, 200) the moves go to 130, 170 and 200.
    for (double t : {0.3, 0.7, 1.0})
        Send(w, QEvent::MouseMove, a + (b - a) * t, Qt::LeftButton, modifiers);
    Send(w, QEvent::MouseButtonRelease, b, Qt::NoButton, modifiers);
}

// Gives the selected names in row order, not in the order they were picked. A test that compares
// them with names from elsewhere must bring those into the same order or sort both sides.
std::vector<std::string> ListSelection(QListWidget* list) {
    std::vector<std::string> names;
    for (int row = 0; row < list->count(); ++row)
        if (list->item(row)->isSelected())
            names.push_back(list->item(row)->text().toStdString());
    return names;
}

} // namespace

// Drives the map window and the "Optimize Blasts" dialog through their own buttons, fields and
// mouse events, finding the widgets by object name. The plant database, the user interface and the
// folder for output come from the base class. Answers to file, prompt and question boxes are set
// before the click that raises them, because the click does not return until its work is done.
class TestQuarryMap : public kalvera::test::DemoPlantTest {
    Q_OBJECT

private slots:
    // Coloured by CaO the demo quarry grades from limestone (red, high) to marl (blue, low).
    void exportsThePngOfTheDemoMap() {
        CQuarryMap map(*db_, ui_);
        // Shown() holds indexes into Blasts(). With no filter set it must cover every blast in the
        // database, so the picture below is of the whole quarry.
        QCOMPARE(map.Map().Shown().size(), static_cast<size_t>(CountBlasts(*db_)));
        const QString path = dir_->filePath("map.png");
        // The name has to be waiting before the click, since the export asks for it while the
        // click is being handled.
        QtUserInterface::SetNextFileName(path);
        Child<QPushButton>(&map, "exportPngButton")->click();

        // A missing or unreadable file gives a null image, so the check that follows also covers
        // an export that wrote nothing.
        QImage image(path);
        QVERIFY2(!image.isNull(), qPrintable(path));
        QVERIFY(image.width() >= 800 && image.height() >= 600);
        // The two tests cannot both hold for one pixel: one needs red above 180, the other red
        // below 90. Only every second pixel of every second row is looked at, so an 800 by 600
        // picture gives 120 000 samples.
        int reddish = 0, bluish = 0;
        for (int y = 0; y < image.height(); y += 2)
            for (int x = 0; x < image.width(); x += 2) {
                const QColor c = image.pixelColor(x, y);
                if (c.red() > 180 && c.green() < 120 && c.blue() < 100)
                    ++reddish;
                if (c.blue() > 160 && c.red() < 90 && c.green() < 120)
                    ++bluish;
            }
        QVERIFY2(reddish > 50 && bluish > 50, qPrintable(QString("%1 %2").arg(reddish).arg(bluish)));

        // An unwritable place is told, not passed over.
        QtUserInterface::SetNextFileName(dir_->filePath("no-such-folder/map.png"));
        Child<QPushButton>(&map, "exportPngButton")->click();
        // The warning has to be the last message recorded; one followed by another message would
        // not satisfy this.
        QCOMPARE(QtUserInterface::History().back().icon, QMessageBox::Warning);
    }

    // The PDF holds the map's words as text of a readable size inside the page: the title, the axis
    // names and their numbers, the legend and the North mark.
    void exportsAReadablePdf() {
        CQuarryMap map(*db_, ui_);
        const QString path = dir_->filePath("map.pdf");
        QtUserInterface::SetNextFileName(path);
        Child<QPushButton>(&map, "exportPdfButton")->click();
        QVERIFY2(QFile::exists(path), qPrintable(path));

        // With -bbox, pdftotext writes the page size and a box for each word, in points measured
        // from the top left corner. A smaller y is therefore higher on the page.
        QProcess pdftotext;
        pdftotext.start(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), path, QStringLiteral("-")});
        // This also fails when pdftotext could not be started at all, not only when it runs over
        // 30 seconds.
        QVERIFY(pdftotext.waitForFinished(30000));
        QCOMPARE(pdftotext.exitCode(), 0);
        const QString boxes = QString::fromUtf8(pdftotext.readAllStandardOutput());
        // Takes the first page element found; its size is the limit for the word boxes below.
        const QRegularExpressionMatch page =
            QRegularExpression(R"re(<page width="([\d.]+)" height="([\d.]+)")re").match(boxes);
        QVERIFY2(page.hasMatch(), qPrintable(boxes.left(400)));
        const double width = page.captured(1).toDouble(), height = page.captured(2).toDouble();
        // Keyed by the word, so a word that occurs more than once keeps the box of its last
        // occurrence.
        QMap<QString, QRectF> words;
        int numbers = 0;
        QRegularExpression word(
            R"re(<word xMin="([\d.-]+)" yMin="([\d.-]+)" xMax="([\d.-]+)" yMax="([\d.-]+)">([^<]*)</word>)re");
        for (auto it = word.globalMatch(boxes); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            // The smaller side of the box is the one measured, so a turned axis name passes like
            // an upright one. On a page 500 points high the limit is 20: a box 12 wide and 60 tall
            // passes, one 40 by 60 does not.
            const QRectF box(QPointF(m.captured(1).toDouble(), m.captured(2).toDouble()),
                             QPointF(m.captured(3).toDouble(), m.captured(4).toDouble()));
            // Readable: a line of text (upright or turned), not a glyph over a large part of the page,
            // and on the page.
            QVERIFY2(std::min(box.width(), box.height()) < height / 25 && box.left() >= 0 &&
                         box.right() <= width && box.top() >= 0 && box.bottom() <= height,
                     qPrintable(m.captured(0)));
            words.insert(m.captured(5), box);
            // A word counts as a number only if the whole of it parses, so a number with a unit
            // attached adds nothing.
            bool isNumber = false;
            m.captured(5).toDouble(&isNumber);
            numbers += isNumber ? 1 : 0;
        }
        // This must come before the comparison of title and axis name: looking up an absent word
        // in the map would insert an empty box instead of failing.
        for (const char* expected : {"Quarry", "Map", "CaO", "East", "North", "N", "missing"})
            QVERIFY2(words.contains(QString::fromLatin1(expected)), expected);
        QVERIFY2(numbers >= 6, qPrintable(QString::number(numbers))); // ticks and the scale's values
        // The title stands above the East axis name.
        QVERIFY(words["Quarry"].bottom() < words["East"].top());
    }

    // A map with every blast picked still shows its grades: the rings do not cover the colours. A quarry
    // of 3 000 blasts, whose marks stand close together.
    void aFullyPickedMapKeepsItsColours() {
        QuarryMapView view;
        std::vector<MapBlast> blasts;
        // Lays the blasts on a grid of 60 columns and 50 rows, 10 apart. Blast 61 falls in column
        // 1 of row 1, at east 1010 and north 5010; the integer division i / 60 gives the row.
        for (int i = 0; i < 3000; ++i) {
            MapBlast blast;
            blast.name = "Q" + std::to_string(i);
            blast.east = 1000 + 10.0 * (i % 60);
            blast.north = 5000 + 10.0 * (i / 60);
            // Quantities stay between 1000 and 9999: blast 300 gets 1000 + 11100 % 9000 = 3100.
            blast.quantity = 1000 + (i * 37) % 9000;
            // Every grade starts out missing and CaO alone is then given a value, from 40 to 54.
            blast.values.fill(kMissing);
            blast.values[CaO] = static_cast<float>(40 + (i * 13) % 15);
            blasts.push_back(std::move(blast));
        }
        view.SetBlasts(blasts);
        // Counts the pixels whose strongest and weakest channels differ by more than 80. Greys,
        // black and white have little or no spread and drop out: (200, 60, 50) has a spread of 150
        // and counts, (120, 120, 120) has 0.
        auto coloured = [&view] {
            const QImage image = view.RenderImage(QSize(1000, 700));
            int count = 0;
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x) {
                    const QColor c = image.pixelColor(x, y);
                    count +=
                        std::max({c.red(), c.green(), c.blue()}) - std::min({c.red(), c.green(), c.blue()}) >
                        80;
                }
            return count;
        };
        // The count without any pick is the yardstick, so it has to be taken before the selection
        // is set.
        const int unpicked = coloured();
        std::vector<std::string> all;
        for (const MapBlast& blast : view.Blasts())
            all.push_back(blast.name);
        view.SetSelectedNames(all);
        const int picked = coloured();
        // At least 60 percent of the coloured pixels must survive: from 20000 unpicked, more than
        // 12000. The floor of 10000 keeps the ratio from resting on a nearly blank picture.
        QVERIFY2(unpicked > 10000 && picked > unpicked * 6 / 10,
                 qPrintable(QString("%1 %2").arg(unpicked).arg(picked)));
    }

    // Zooming keeps the point under the pointer in place; Home brings the whole quarry back.
    void wheelZoomsAboutThePointer() {
        CQuarryMap map(*db_, ui_);
        map.show();
        // The window must be laid out before the view's width and height are used to choose a
        // point.
        QVERIFY(QTest::qWaitForWindowExposed(&map));
        QuarryMapView& view = map.Map();
        // The point is off centre on purpose: a zoom about the middle of the view would shift it
        // and fail the check.
        const QPointF at(view.width() * 0.3, view.height() * 0.6);
        // The mine coordinates are taken before the zoom; mapping them back afterwards shows
        // whether the point has moved.
        const QPointF mine = view.ToMine(at);
        // An angle delta of 240 is two wheel notches of 120, and each notch multiplies the scale
        // by 1.25, giving 1.5625. The minus key then takes one such step back to 1.25.
        QWheelEvent wheel(at, view.mapToGlobal(at), {}, QPoint(0, 240), Qt::NoButton, {}, Qt::NoScrollPhase,
                          false);
        QApplication::sendEvent(&view, &wheel);
        QCOMPARE(view.Scale(), 1.25 * 1.25);
        const QPointF back = view.ToScreen(mine.x(), mine.y());
        QVERIFY(qAbs(back.x() - at.x()) < 1e-6 && qAbs(back.y() - at.y()) < 1e-6);
        QTest::keyClick(&view, Qt::Key_Minus);
        QCOMPARE(view.Scale(), 1.25);
        QTest::keyClick(&view, Qt::Key_Home);
        QCOMPARE(view.Scale(), 1.0);

        // The tooltip over a mark names the blast, its quantity and the chosen grade.
        const MapBlast& blast = view.Blasts()[view.Shown().front()];
        // Home has just brought the whole quarry into view, so the mark is on screen. Rounding to
        // whole pixels puts the pointer up to half a pixel off its centre on each axis.
        const QPoint over = view.ToScreen(blast.east, blast.north).toPoint();
        // The help event is sent directly, so the test need not wait for the hover delay.
        QHelpEvent help(QEvent::ToolTip, over, view.mapToGlobal(over));
        QApplication::sendEvent(&view, &help);
        const QString tip = QToolTip::text();
        QVERIFY2(tip.startsWith(QString::fromStdString(blast.name) + "\nQuantity: "), qPrintable(tip));
        // The grade is shown with two decimals, so 48.5 must read "CaO: 48.50".
        QVERIFY2(tip.contains(QString("CaO: %1").arg(blast.values[CaO], 0, 'f', 2)), qPrintable(tip));
    }

    // What is picked on the map is selected in the dialog's list, with the running total, and back.
    void pickingFollowsOptimizeBlasts() {
        COptimizeBlasts dlg(*db_, ui_, COptimizationParameters{});
        dlg.show();
        auto* list = Child<QListWidget>(&dlg, "sourceList");
        Child<QPushButton>(&dlg, "mapButton")->click();
        // The map window is a child of the dialog, which is how it is found here.
        auto* map = dlg.findChild<CQuarryMap*>();
        QVERIFY(map);
        QVERIFY(QTest::qWaitForWindowExposed(map));
        QuarryMapView& view = map->Map();
        QCOMPARE(view.Shown().size(), static_cast<size_t>(list->count()));

        // A band over the middle of the quarry.
        const QRect plot = view.rect();
        const QPointF a(plot.width() * 0.35, plot.height() * 0.35),
            b(plot.width() * 0.55, plot.height() * 0.6);
        // Shift makes the drag pick with a band.
        Drag(&view, a, b, Qt::ShiftModifier);
        // The corners are converted after the drag, which is right only as long as a band pick
        // leaves pan and zoom alone.
        const QPointF ma = view.ToMine(a), mb = view.ToMine(b);
        std::vector<std::string> expected;
        // The expected names come in the order of the view's indexes and are compared unsorted, so
        // the map's selection and the list's rows must follow that same order.
        for (size_t i : PickInRect(view.Blasts(), view.Shown(), RectOf(ma.x(), ma.y(), mb.x(), mb.y())))
            expected.push_back(view.Blasts()[i].name);
        QVERIFY(expected.size() >= 2);
        QCOMPARE(view.SelectedNames(), expected);
        QCOMPARE(ListSelection(list), expected);
        // The total is worked out afresh from the database for the expected names, so a total left
        // over from an earlier selection fails.
        QCOMPARE(Child<QLineEdit>(&dlg, "runningTotal")->text().toStdString(),
                 RunningTotalText(ReadSelectedBlasts(*db_, expected)));

        // A click on one blast picks it alone; Ctrl-click adds another.
        const MapBlast& first = view.Blasts()[view.Shown().front()];
        const MapBlast& last = view.Blasts()[view.Shown().back()];
        QTest::mouseClick(&view, Qt::LeftButton, {}, view.ToScreen(first.east, first.north).toPoint());
        QCOMPARE(ListSelection(list), std::vector<std::string>{first.name});
        QTest::mouseClick(&view, Qt::LeftButton, Qt::ControlModifier,
                          view.ToScreen(last.east, last.north).toPoint());
        // The names are expected in row order, which puts the first shown blast before the last
        // whichever was clicked first.
        QCOMPARE(ListSelection(list), (std::vector<std::string>{first.name, last.name}));

        // And back: the list's selection is the map's.
        list->clearSelection();
        // Rows 3 and 5 are not neighbours, so the map has to follow a selection with a gap in it.
        list->item(3)->setSelected(true);
        list->item(5)->setSelected(true);
        QCOMPARE(view.SelectedNames(), ListSelection(list));
    }

    // After a run the map marks the blasts it takes from with their tonnes; those the saved
    // subtraction emptied are gone once the results dialog closes.
    void optimizationTakesAreDrawnAndEmptiedBlastsLeave() {
        COptimizeBlasts dlg(*db_, ui_, COptimizationParameters{});
        dlg.SetDebugFilePath(dir_->filePath("debug.txt").toStdString());
        dlg.show();
        Child<QPushButton>(&dlg, "mapButton")->click();
        auto* map = dlg.findChild<CQuarryMap*>();
        QVERIFY(map);
        QuarryMapView& view = map->Map();
        // The count before the run is what the emptied blasts are subtracted from further down.
        const size_t before = view.Blasts().size();

        auto* list = Child<QListWidget>(&dlg, "sourceList");
        std::vector<std::string> picked;
        for (int row = 0; row < 4; ++row) {
            list->item(row)->setSelected(true);
            picked.push_back(list->item(row)->text().toStdString());
        }
        Child<QComboBox>(&dlg, "modeList")->setCurrentIndex(3); // Maximize Tonnage: all of every blast
        // The element's own enum value serves as the index, so the combo box must list the
        // elements in enum order.
        Child<QComboBox>(&dlg, "constraintElementList")->setCurrentIndex(CaO);
        // Limits of 0 and 100 are wide enough for any percentage, so the constraint does not hold
        // back the tonnage.
        kalvera::test::SetText(&dlg, "minEdit", "0");
        kalvera::test::SetText(&dlg, "maxEdit", "100");
        Child<QPushButton>(&dlg, "addButton")->click();
        std::map<std::string, double> takenWhileShown;
        std::vector<ChartRow> chartRows;
        // The handler has to be in place before the Optimize click, because that click stays
        // inside the modal results dialog until the handler accepts it.
        kalvera::test::OnModal("kalvera::CBlastOptResults", [&](QDialog* results) {
            // Copies the tonnes while the results are still open; the copy is later compared with
            // what a newly opened map shows.
            takenWhileShown = view.Taken();
            chartRows = Child<BlendChartView>(results, "blendChart")->Chart().sections.at(0).rows;
            // Both the stockpile name and the Yes are set before the click that asks for them.
            QtUserInterface::SetNextPromptValue(QString("MAP-SP"));
            QtUserInterface::SetNextAnswer(QMessageBox::Yes);
            Child<QPushButton>(results, "stockpileButton")->click();
            results->accept();
        });
        Child<QPushButton>(&dlg, "optimizeButton")->click();

        // The results' chart holds the one constraint, the blend's CaO inside it.
        QCOMPARE(chartRows.size(), size_t{1});
        QCOMPARE(chartRows[0].label, std::string("CaO"));
        QVERIFY(chartRows[0].value && *chartRows[0].value > 0 && *chartRows[0].value < 100);
        // Equal sizes here, together with each picked name being found below, mean that the map
        // marks the picked blasts and no others.
        QCOMPARE(takenWhileShown.size(), picked.size());
        for (const std::string& name : picked)
            QVERIFY2(takenWhileShown.contains(name) && takenWhileShown[name] > 0, name.c_str());
        // With four blasts picked and all of each taken, the map must hold exactly four fewer than
        // before.
        QCOMPARE(view.Blasts().size(), before - picked.size());
        for (const MapBlast& blast : view.Blasts())
            QVERIFY(std::find(picked.begin(), picked.end(), blast.name) == picked.end());

        // A map opened after the run shows what it took too.
        map->close();
        // The closed window is destroyed only once events are processed, so the check is repeated
        // until it is gone. Otherwise the next findChild could return the old map. From here on
        // `map` and `view` must not be used.
        QTRY_VERIFY(!dlg.findChild<CQuarryMap*>());
        Child<QPushButton>(&dlg, "mapButton")->click();
        QCOMPARE(dlg.findChild<CQuarryMap*>()->Map().Taken(), takenWhileShown);
    }

    // A box drawn on the map becomes the coordinate box and narrows the list to it.
    void drawnBoxFiltersTheList() {
        COptimizeBlasts dlg(*db_, ui_, COptimizationParameters{});
        dlg.show();
        Child<QToolButton>(&dlg, "extentsButton")->click(); // the elevation bounds take in every bench
        Child<QPushButton>(&dlg, "mapButton")->click();
        auto* map = dlg.findChild<CQuarryMap*>();
        QVERIFY(QTest::qWaitForWindowExposed(map));
        QuarryMapView& view = map->Map();
        // The button arms box drawing, so the plain drag that follows draws a box.
        Child<QPushButton>(map, "drawBoxButton")->click();
        const QRect plot = view.rect();
        Drag(&view, QPointF(plot.width() * 0.2, plot.height() * 0.2),
             QPointF(plot.width() * 0.5, plot.height() * 0.5), {});

        QVERIFY(Child<QCheckBox>(&dlg, "filterCheck")->isChecked());
        auto number = [&](const char* name) { return Child<QLineEdit>(&dlg, name)->text().toDouble(); };
        // The box is read back from the dialog's fields, so the query below uses the same rounded
        // bounds the user sees. A field that does not parse reads as 0.
        const CoordinateBox box{number("eastMinEdit"),  number("eastMaxEdit"), number("northMinEdit"),
                                number("northMaxEdit"), number("elevMinEdit"), number("elevMaxEdit")};
        // Whichever corner the drag starts from, the fields must hold the smaller bound as the
        // minimum.
        QVERIFY(box.eastMin < box.eastMax && box.northMin < box.northMax);
        const std::vector<std::string> inBox = ListBlastNames(*db_, true, box);
        // The box must leave some blasts in and some out; otherwise a filter that did nothing
        // could pass.
        QVERIFY(!inBox.empty() && inBox.size() < static_cast<size_t>(CountBlasts(*db_)));
        auto* list = Child<QListWidget>(&dlg, "sourceList");
        QCOMPARE(list->count(), static_cast<int>(inBox.size()));
        QCOMPARE(view.Shown().size(), inBox.size());
    }

    // With the filter off its bounds are all 0: the drawn box takes the elevations of the blasts in it,
    // keeps the picked blasts that lie inside and the view moves to them; the status counts follow.
    void drawnBoxWithTheFilterOffKeepsThePickInside() {
        COptimizeBlasts dlg(*db_, ui_, COptimizationParameters{});
        dlg.show();
        QVERIFY(!Child<QCheckBox>(&dlg, "filterCheck")->isChecked());
        Child<QPushButton>(&dlg, "mapButton")->click();
        auto* map = dlg.findChild<CQuarryMap*>();
        QVERIFY(QTest::qWaitForWindowExposed(map));
        QuarryMapView& view = map->Map();
        auto* list = Child<QListWidget>(&dlg, "sourceList");
        auto* status = Child<QLabel>(map, "mapStatus");
        // Picks every second row from row 0, which is (n + 1) / 2 rows: 4 of 7, and 4 of 8.
        for (int row = 0; row < list->count(); row += 2)
            list->item(row)->setSelected(true);
        QVERIFY2(status->text().startsWith(
                     QString("%1 blasts shown, %2 picked.").arg(list->count()).arg((list->count() + 1) / 2)),
                 qPrintable(status->text()));
        const std::vector<std::string> pickedBefore = ListSelection(list);

        Child<QPushButton>(map, "drawBoxButton")->click();
        const QRect plot = view.rect();
        const QPointF a(plot.width() * 0.3, plot.height() * 0.25), b(plot.width() * 0.6, plot.height() * 0.7);
        // These corners must be converted before the drag, because the view moves to the boxed
        // blasts afterwards and the same screen points would then mean other places.
        const QPointF ma = view.ToMine(a), mb = view.ToMine(b);
        const MapRect drawn = RectOf(ma.x(), ma.y(), mb.x(), mb.y());
        std::vector<size_t> inside = PickInRect(view.Blasts(), view.Shown(), drawn);
        // The box has to hold at least two blasts but not all of them, so that the list visibly
        // shrinks.
        QVERIFY(inside.size() >= 2 && inside.size() < view.Shown().size());
        std::vector<std::string> expectedPick;
        for (const std::string& name : pickedBefore)
            for (size_t i : inside)
                if (view.Blasts()[i].name == name)
                    expectedPick.push_back(name);
        // Sorted here and again after the drag, so the comparison is of which blasts stay picked
        // and not of their order.
        std::sort(expectedPick.begin(), expectedPick.end());
        QVERIFY(!expectedPick.empty());
        Drag(&view, a, b, {});

        QVERIFY(Child<QCheckBox>(&dlg, "filterCheck")->isChecked());
        auto number = [&](const char* name) { return Child<QLineEdit>(&dlg, name)->text().toDouble(); };
        // The starting values lie beyond any real elevation, and `inside` is known not to be
        // empty, so both are replaced in the loop.
        double low = 1e39, high = -1e39;
        for (size_t i : inside) {
            low = std::min(low, view.Blasts()[i].elevation);
            high = std::max(high, view.Blasts()[i].elevation);
        }
        QVERIFY(number("elevMinEdit") <= low && number("elevMaxEdit") >= high);
        // The bounds may be wider than the blasts by 0.2 in all, which leaves room for rounding in
        // the fields. With blasts from 100 to 130 the span may be at most 30.2, so bounds thrown
        // wide open fail.
        QVERIFY(number("elevMaxEdit") - number("elevMinEdit") <= high - low + 0.2);
        QCOMPARE(list->count(), static_cast<int>(inside.size()));
        std::vector<std::string> pickedAfter = ListSelection(list);
        std::sort(pickedAfter.begin(), pickedAfter.end());
        QCOMPARE(pickedAfter, expectedPick);
        QCOMPARE(Child<QLineEdit>(&dlg, "runningTotal")->text().toStdString(),
                 RunningTotalText(ReadSelectedBlasts(*db_, ListSelection(list))));
        QVERIFY2(status->text().startsWith(
                     QString("%1 blasts shown, %2 picked.").arg(inside.size()).arg(expectedPick.size())),
                 qPrintable(status->text()));
        // Every shown blast lies in the plot.
        const QRectF area = QRectF(view.rect()).adjusted(60, 10, -110, -35);
        for (size_t i : view.Shown())
            QVERIFY(area.contains(view.ToScreen(view.Blasts()[i].east, view.Blasts()[i].north)));
    }

private:
};

// Supplies main() with the application object the widgets need. The moc file is included after it
// because the Q_OBJECT class is declared in this source file and not in a header.
QTEST_MAIN(TestQuarryMap)
#include "TestQuarryMap.moc"
