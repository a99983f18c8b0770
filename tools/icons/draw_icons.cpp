// Draws the program's icons into framework/gui/resources/images. Run it again after a
// change here and commit the pictures; the build itself only compiles the PNG files.
//   g++ -std=c++17 -fPIC tools/icons/draw_icons.cpp $(pkg-config --cflags --libs Qt5Gui) -o /tmp/draw_icons
//   QT_QPA_PLATFORM=offscreen /tmp/draw_icons framework/gui/resources/images shared/trace/gui/icons modules/bc/icons

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

#include <cmath>
#include <functional>

namespace {

// Read by save() on every call. main() points it at another folder before each group of icons, so
// the order of those assignments and calls decides where the pictures land.
QString out_dir;

// Drawings use a canvas of 32 by 32 units whatever the picture's size. The painter is scaled to
// fit: size 16 gives a factor of 0.5, so a pen 3.5 units wide becomes 1.75 pixels.
void save(const QString& name, int size, const std::function<void(QPainter&)>& draw)
{
    QImage image(size, size, QImage::Format_ARGB32);
    // A new QImage holds uninitialised memory, so it has to be cleared before anything is painted
    // over it.
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(size / 32.0, size / 32.0);
    draw(p);
    // The painter must let go of the image before the finished picture is written.
    p.end();
    const QString path = QDir(out_dir).filePath(name);
    // Names may carry a folder, as in dev/busy.png, so the path is taken from the full file name.
    // An existing folder is no problem for mkpath.
    QDir().mkpath(QFileInfo(path).path());
    image.save(path);
}

// The body of a device: a PCI card, a USB stick or a VXI module.
enum class Body { pci, usb, vxi };

void draw_body(QPainter& p, Body body, QColor fill)
{
    // darker(220) divides the brightness by 2.2, so the outline follows the fill: grey 150 gets an
    // outline of about 68.
    p.setPen(QPen(fill.darker(220), 1.5));
    p.setBrush(fill);
    switch (body) {
    case Body::pci:
        p.drawRoundedRect(QRectF(2, 6, 28, 18), 2, 2);
        p.setBrush(QColor(200, 160, 40));
        p.setPen(Qt::NoPen);
        // Five contacts, at x = 6, 10, 14, 18 and 22, hang from the card's lower edge at y = 24.
        for (int x = 6; x < 26; x += 4)
            p.drawRect(QRectF(x, 24, 2, 4)); // edge connector
        break;
    case Body::usb:
        p.drawRoundedRect(QRectF(8, 4, 22, 22), 5, 5);
        p.setBrush(QColor(170, 170, 180));
        // The plug ends at x = 8, where the body begins, and keeps the body's outline pen.
        p.drawRect(QRectF(1, 10, 7, 10)); // plug
        break;
    case Body::vxi:
        p.drawRect(QRectF(7, 1, 18, 30));
        p.setBrush(fill.darker(140));
        p.drawRect(QRectF(9, 3, 14, 3)); // handle
        break;
    }
}

// Sets only a pen, as lines need no brush. The round caps reach 1.75 units beyond the corners of
// r.
void draw_cross(QPainter& p, QColor colour, QRectF r)
{
    p.setPen(QPen(colour, 3.5, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(r.topLeft(), r.bottomRight());
    p.drawLine(r.topRight(), r.bottomLeft());
}

void draw_play(QPainter& p, QColor colour, QRectF r)
{
    p.setPen(QPen(colour.darker(160), 1));
    p.setBrush(colour);
    // The tip lies halfway down the right edge. For QRectF(7, 4, 20, 24) the corners are (7, 4),
    // (27, 16) and (7, 28).
    p.drawPolygon(QPolygonF({r.topLeft(), QPointF(r.right(), r.center().y()), r.bottomLeft()}));
}

void draw_pause(QPainter& p, QColor colour, QRectF r)
{
    p.setPen(QPen(colour.darker(160), 1));
    p.setBrush(colour);
    // Bar, gap and bar each take a third of the width: a box 9 wide starting at 11 gives bars at
    // 11 to 14 and 17 to 20.
    const double w = r.width() / 3;
    p.drawRect(QRectF(r.left(), r.top(), w, r.height()));
    p.drawRect(QRectF(r.right() - w, r.top(), w, r.height()));
}

void draw_label(QPainter& p, const QString& text)
{
    QFont font(QStringLiteral("DejaVu Sans"));
    // Three letters such as TST need the smaller size to fit the box 17 units wide. An empty text
    // draws nothing, so unlabelled icons can call this too.
    font.setPixelSize(text.size() > 2 ? 8 : 10);
    font.setBold(true);
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(QRectF(2, 7, 17, 14), Qt::AlignCenter, text);
}

// The state colours: grey missing, orange busy, green ready, violet inspected,
// yellow paused, bright green running.
const QColor kMissing(150, 150, 150);
const QColor kBusy(235, 140, 30);
// The state colours are shared with other pictures. This one also paints the import arrow and the
// present device in the remap picture, so changing it alters those as well.
const QColor kReady(60, 150, 80);
const QColor kInspected(130, 80, 190);
// Also fills the stars of new.png and favorites.png.
const QColor kPaused(240, 200, 30);
const QColor kRunning(40, 210, 60);
// The body of every paused or running adapter, where the symbol shows the state instead of the
// body. The floppy and the export arrow use it too.
const QColor kOpenBody(40, 90, 170);

// Makes 14 pictures for one body: four without a mode, then paused and running for each of five
// modes. The prefix goes before the mode, as in dev/usb_bc_paused.png, and is empty for the PCI
// card.
void adapter_icons(const QString& prefix, Body body)
{
    const QString dev = QStringLiteral("dev/") + prefix;
    save(dev + QStringLiteral("missing.png"), 32, [&](QPainter& p) {
        draw_body(p, body, kMissing);
        draw_cross(p, QColor(210, 30, 30), QRectF(9, 7, 14, 14));
    });
    save(dev + QStringLiteral("busy.png"), 32, [&](QPainter& p) {
        draw_body(p, body, kBusy);
        p.setPen(QPen(Qt::white, 3, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(16, 9), QPointF(16, 17)); // "!"
        // The round cap turns the point into a dot 3 units across, from y = 19.5 to 22.5. The
        // stroke above ends at 18.5 with its cap, which leaves a gap of one unit.
        p.drawPoint(QPointF(16, 21));
    });
    save(dev + QStringLiteral("ready.png"), 32, [&](QPainter& p) { draw_body(p, body, kReady); });
    save(dev + QStringLiteral("inspecting.png"), 32, [&](QPainter& p) {
        draw_body(p, body, kInspected);
        p.setPen(QPen(Qt::white, 2.5));
        // Without this the ellipse would be filled with the brush left by draw_body and hide the
        // body inside the ring.
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QPointF(14, 13), 5, 5); // magnifier
        p.drawLine(QPointF(18, 17), QPointF(23, 22));
    });
    const struct {
        const char* mode;
        const char* label;
    } modes[] = {{"", ""}, {"bc_", "BC"}, {"rt_", "RT"}, {"mt_", "MT"}, {"tst_", "TST"}};
    // The first entry has neither mode nor label and gives the plain paused.png and running.png.
    for (const auto& m : modes) {
        const QString mode = QString::fromLatin1(m.mode);
        const QString label = QString::fromLatin1(m.label);
        // The lambda may capture the loop's locals by reference because save() calls it before
        // returning and does not keep it.
        save(dev + mode + QStringLiteral("paused.png"), 32, [&](QPainter& p) {
            draw_body(p, body, kOpenBody);
            draw_label(p, label);
            // The label's box ends at x = 19, so a labelled icon has its symbol to the right of
            // it. Without a label the symbol moves to 11, near the middle.
            draw_pause(p, kPaused, QRectF(label.isEmpty() ? 11 : 20, 9, 9, 11));
        });
        save(dev + mode + QStringLiteral("running.png"), 32, [&](QPainter& p) {
            draw_body(p, body, kOpenBody);
            draw_label(p, label);
            draw_play(p, kRunning, QRectF(label.isEmpty() ? 11 : 19, 8, 10, 13));
        });
    }
}

// The pictures of the instrument differ only in the colour of the lamp. Unlike the adapter prefix,
// the name passed here is the complete file name.
void instrument_icon(const QString& name, QColor state)
{
    save(QStringLiteral("dev/") + name, 32, [&](QPainter& p) {
        p.setPen(QPen(QColor(60, 60, 60), 1.5));
        p.setBrush(QColor(215, 215, 205));
        p.drawRoundedRect(QRectF(2, 5, 28, 22), 2, 2);
        p.setBrush(QColor(20, 40, 30));
        p.drawRect(QRectF(5, 8, 16, 13)); // screen
        QPainterPath wave(QPointF(6, 15));
        // The control points at y = 8 and 22 are not reached. The curve peaks at 9.75 and dips to
        // 20.25, so it stays within the screen, which spans 8 to 21.
        wave.cubicTo(QPointF(9, 8), QPointF(11, 8), QPointF(13, 15));
        wave.cubicTo(QPointF(15, 22), QPointF(17, 22), QPointF(20, 15));
        p.setPen(QPen(QColor(90, 240, 120), 1.2));
        // drawPath also fills, so the screen's brush must be switched off or the areas under the
        // wave would be painted as well.
        p.setBrush(Qt::NoBrush);
        p.drawPath(wave);
        p.setPen(QPen(state.darker(180), 1));
        p.setBrush(state);
        p.drawEllipse(QPointF(25.5, 12), 3, 3); // state lamp
        p.setBrush(QColor(120, 120, 120));
        p.drawEllipse(QPointF(25.5, 21), 2, 2);
    });
}

void action_icons()
{
    // Both connect pictures share this drawing, and only the lamp at the lower right takes the
    // colour passed in.
    const auto plug = [](QPainter& p, QColor colour) {
        p.setPen(QPen(QColor(50, 50, 50), 1.5));
        p.setBrush(QColor(110, 110, 120));
        p.drawRoundedRect(QRectF(4, 10, 12, 12), 2, 2);
        p.drawRect(QRectF(16, 12, 6, 2.5));
        p.drawRect(QRectF(16, 17.5, 6, 2.5));
        p.setPen(QPen(QColor(50, 50, 50), 2.5));
        p.drawLine(QPointF(1, 16), QPointF(4, 16));
        p.setPen(QPen(colour.darker(160), 1));
        p.setBrush(colour);
        p.drawEllipse(QPointF(26, 24), 5, 5);
    };
    save(QStringLiteral("connect_yes.png"), 32, [&](QPainter& p) { plug(p, kRunning); });
    save(QStringLiteral("connect_no.png"), 32, [&](QPainter& p) {
        plug(p, QColor(220, 40, 40));
    });
    save(QStringLiteral("configure.png"), 32, [&](QPainter& p) {
        p.setPen(QPen(QColor(60, 60, 70), 1.5));
        p.setBrush(QColor(150, 155, 170));
        for (int i = 0; i < 8; ++i) {
            // save and restore undo the shift and the turn after each tooth. Otherwise they would
            // add up, and the third tooth would stand at 0 + 45 + 90 = 135 degrees instead of 90,
            // away from the centre.
            p.save();
            p.translate(16, 16);
            p.rotate(i * 45);
            p.drawRect(QRectF(-2.5, -14, 5, 6));
            p.restore();
        }
        // Drawn after the teeth to cover their inner ends: they reach in to 8 units from the
        // centre, while the disc's radius is 9.5.
        p.drawEllipse(QPointF(16, 16), 9.5, 9.5);
        p.setBrush(Qt::white);
        p.drawEllipse(QPointF(16, 16), 3.5, 3.5);
    });
    save(QStringLiteral("player_start.png"), 32, [&](QPainter& p) { draw_play(p, kRunning, QRectF(7, 4, 20, 24)); });
    save(QStringLiteral("player_stop.png"), 32, [&](QPainter& p) {
        p.setPen(QPen(QColor(130, 20, 20), 1));
        p.setBrush(QColor(220, 40, 40));
        p.drawRoundedRect(QRectF(6, 6, 20, 20), 2, 2);
    });
    save(QStringLiteral("name.png"), 32, [&](QPainter& p) {
        p.setPen(QPen(QColor(120, 90, 30), 1.5));
        p.setBrush(QColor(250, 225, 140));
        p.drawPolygon(QPolygonF({QPointF(2, 16), QPointF(9, 7), QPointF(30, 7), QPointF(30, 25), QPointF(9, 25)}));
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPixelSize(14);
        font.setBold(true);
        p.setFont(font);
        p.setPen(QColor(60, 40, 10));
        // The text box is the rectangular part of the tag, x from 9 to 30, so the letters are
        // centred without counting the pointed end.
        p.drawText(QRectF(9, 7, 21, 18), Qt::AlignCenter, QStringLiteral("Ab"));
    });
    // The remap picture: an absent device handing over to a present one.
    save(QStringLiteral("remap.png"), 32, [&](QPainter& p) {
        p.setPen(QPen(kMissing.darker(200), 1.2));
        p.setBrush(kMissing);
        p.drawRect(QRectF(1, 3, 11, 9));
        p.setBrush(kReady);
        p.setPen(QPen(kReady.darker(200), 1.2));
        p.drawRect(QRectF(20, 20, 11, 9));
        p.setPen(QPen(QColor(30, 80, 200), 2.5));
        // The arc is an open path, and filling would close it and paint a green area, so the brush
        // is cleared here and set again for the arrowhead.
        p.setBrush(Qt::NoBrush);
        QPainterPath arc(QPointF(7, 13));
        arc.cubicTo(QPointF(7, 24), QPointF(12, 25), QPointF(18, 25));
        p.drawPath(arc);
        p.setBrush(QColor(30, 80, 200));
        // The arrowhead covers the arc's end at (18, 25), and its tip touches the left edge of the
        // second box at x = 20.
        p.drawPolygon(QPolygonF({QPointF(15, 21), QPointF(20, 25), QPointF(15, 29)}));
    });
    save(QStringLiteral("delete.png"), 32, [&](QPainter& p) { draw_cross(p, QColor(210, 30, 30), QRectF(7, 7, 18, 18)); });
}

void virtual_terminal_icons()
{
    save(QStringLiteral("dev/off_block.png"), 32, [&](QPainter& p) {
        p.setPen(QPen(kMissing.darker(180), 1.5));
        p.setBrush(kMissing);
        p.drawRect(QRectF(8, 8, 16, 16));
    });
    save(QStringLiteral("dev/stop_block.png"), 32, [&](QPainter& p) {
        p.setPen(QPen(QColor(130, 20, 20), 1.5));
        p.setBrush(QColor(220, 40, 40));
        p.drawRect(QRectF(8, 8, 16, 16));
    });
    save(QStringLiteral("dev/run_arrow.png"), 32, [&](QPainter& p) {
        p.setPen(QPen(kRunning.darker(180), 1.5));
        p.setBrush(kRunning);
        // The arrow is symmetrical about y = 16: the shaft runs from 12 to 20 and the head from 5
        // to 27.
        p.drawPolygon(QPolygonF({QPointF(4, 12), QPointF(16, 12), QPointF(16, 5), QPointF(29, 16),
                                 QPointF(16, 27), QPointF(16, 20), QPointF(4, 20)}));
    });
}


// The file commands of the main window: new, open, save, save as, import, export and
// the (unused) preferences.
void draw_page(QPainter& p)
{
    p.setPen(QPen(QColor(90, 90, 100), 1.5));
    p.setBrush(Qt::white);
    p.drawPolygon(QPolygonF({QPointF(7, 3), QPointF(20, 3), QPointF(26, 9), QPointF(26, 29), QPointF(7, 29)}));
    // Draws the folded corner as two lines closing the cut between (20, 3) and (26, 9). A polyline
    // is not filled, so the page beneath stays as it is.
    p.drawPolyline(QPolygonF({QPointF(20, 3), QPointF(20, 9), QPointF(26, 9)}));
}

void draw_floppy(QPainter& p)
{
    p.setPen(QPen(QColor(20, 40, 90), 1.5));
    p.setBrush(kOpenBody);
    p.drawPolygon(QPolygonF({QPointF(4, 4), QPointF(24, 4), QPointF(28, 8), QPointF(28, 28), QPointF(4, 28)}));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(9, 4, 13, 9));
    p.setBrush(QColor(220, 220, 225));
    p.drawRect(QRectF(8, 18, 16, 10));
}

void draw_arrow(QPainter& p, QPointF from, QPointF to, QColor colour)
{
    p.setPen(QPen(colour, 3.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawLine(from, to);
    // A vector of length one, so the head keeps its size whatever the arrow's length. The two ends
    // must differ, as their distance is the divisor.
    const QPointF direction = (to - from) / std::hypot(to.x() - from.x(), to.y() - from.y());
    const QPointF normal(-direction.y(), direction.x());
    // Each barb goes back 6 units and sideways 5. For an arrow from (16, 2) to (16, 23) they start
    // at (11, 17) and (21, 17) and meet at the tip.
    p.drawPolyline(QPolygonF({to - 6 * direction + 5 * normal, to, to - 6 * direction - 5 * normal}));
}

void draw_tray(QPainter& p)
{
    p.setPen(QPen(QColor(70, 70, 80), 2.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPolyline(QPolygonF({QPointF(4, 20), QPointF(4, 28), QPointF(28, 28), QPointF(28, 20)}));
}

void file_icons()
{
    save(QStringLiteral("new.png"), 32, [&](QPainter& p) {
        draw_page(p);
        p.setPen(QPen(kPaused.darker(150), 1));
        p.setBrush(kPaused);
        QPolygonF star;
        for (int i = 0; i < 10; ++i) {
            // Ten points 36 degrees apart, starting straight up, with outer and inner radius in
            // turn, make a five-pointed star. The sine is subtracted because y grows downwards, so
            // the first point is (10, 14).
            const double angle = M_PI / 2 + i * M_PI / 5;
            const double radius = i % 2 ? 3.0 : 7.0;
            star << QPointF(10 + radius * std::cos(angle), 21 - radius * std::sin(angle));
        }
        p.drawPolygon(star);
    });
    save(QStringLiteral("open.png"), 32, [&](QPainter& p) {
        p.setPen(QPen(QColor(140, 100, 20), 1.5));
        p.setBrush(QColor(230, 180, 60));
        p.drawPolygon(QPolygonF({QPointF(2, 7), QPointF(11, 7), QPointF(14, 10), QPointF(26, 10), QPointF(26, 27),
                                 QPointF(2, 27)}));
        p.setBrush(QColor(250, 210, 100));
        // The front flap is drawn over the back of the folder and shares its bottom edge from (2,
        // 27) to (26, 27).
        p.drawPolygon(QPolygonF({QPointF(2, 27), QPointF(7, 15), QPointF(31, 15), QPointF(26, 27)}));
    });
    save(QStringLiteral("save.png"), 32, [&](QPainter& p) { draw_floppy(p); });
    save(QStringLiteral("saveas.png"), 32, [&](QPainter& p) {
        draw_floppy(p);
        p.setPen(QPen(QColor(120, 60, 20), 1));
        p.setBrush(QColor(240, 160, 60));
        p.drawPolygon(QPolygonF({QPointF(30, 12), QPointF(33, 15), QPointF(20, 28), QPointF(16, 29), QPointF(17, 25)}));
    });
    save(QStringLiteral("favorites.png"), 32, [&](QPainter& p) {
        p.setPen(QPen(kPaused.darker(160), 1.5));
        p.setBrush(kPaused);
        QPolygonF star;
        for (int i = 0; i < 10; ++i) {
            const double angle = M_PI / 2 + i * M_PI / 5;
            const double radius = i % 2 ? 6.0 : 14.0;
            star << QPointF(16 + radius * std::cos(angle), 17 - radius * std::sin(angle));
        }
        p.drawPolygon(star);
    });
    save(QStringLiteral("import.png"), 32, [&](QPainter& p) {
        // The tray comes first so that the arrow lies over it. Import points down into the tray,
        // and export uses nearly the same line upwards.
        draw_tray(p);
        draw_arrow(p, QPointF(16, 2), QPointF(16, 23), kReady);
    });
    save(QStringLiteral("export.png"), 32, [&](QPainter& p) {
        draw_tray(p);
        draw_arrow(p, QPointF(16, 23), QPointF(16, 3), kOpenBody);
    });
}

// The monitor filter's "все" buttons: a funnel, green for all terminals on, grey shades
// for off and for the subaddress buttons.
void monitor_filter_icons()
{
    const auto funnel = [](QPainter& p, QColor fill) {
        p.setPen(QPen(fill.darker(200), 1.5));
        p.setBrush(fill);
        p.drawPolygon(QPolygonF({QPointF(3, 5), QPointF(29, 5), QPointF(19, 17), QPointF(19, 28), QPointF(13, 25),
                                 QPointF(13, 17)}));
    };
    // Saved at 16 pixels, yet the funnel still uses the 32-unit coordinates, which save() halves.
    save(QStringLiteral("mt_filter_green.png"), 16, [&](QPainter& p) { funnel(p, kRunning); });
    save(QStringLiteral("mt_filter_grayed.png"), 16, [&](QPainter& p) { funnel(p, QColor(120, 120, 120)); });
    save(QStringLiteral("mt_filter_lgray.png"), 16, [&](QPainter& p) { funnel(p, QColor(215, 215, 215)); });
    save(QStringLiteral("mt_filter_grayed2.png"), 16, [&](QPainter& p) { funnel(p, QColor(90, 90, 90)); });
}

// The trace view's scroll column and search button (shared/trace/gui/icons).
void trace_icons()
{
    const QColor arrow(40, 70, 140);
    // y is the height of the two outer ends, and the tip lies 6 units above or below. A single
    // chevron is centred on 16 this way: up from 19 to 13, down from 13 to 19.
    auto chevron = [&](QPainter& p, double y, bool up) {
        p.setPen(QPen(arrow, 3.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        const double tip = up ? y - 6 : y + 6;
        p.drawPolyline(QPolygonF({QPointF(7, y), QPointF(16, tip), QPointF(25, y)}));
    };
    auto bar = [&](QPainter& p, double y) {
        p.setPen(QPen(arrow, 3.5, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(6, y), QPointF(26, y));
    };
    save(QStringLiteral("trace_up.png"), 16, [&](QPainter& p) { chevron(p, 19, true); });
    save(QStringLiteral("trace_down.png"), 16, [&](QPainter& p) { chevron(p, 13, false); });
    save(QStringLiteral("trace_pageup.png"), 16, [&](QPainter& p) {
        // The pair spans y = 8 to 24, again centred on 16. The page-down pair covers the same
        // span.
        chevron(p, 14, true);
        chevron(p, 24, true);
    });
    save(QStringLiteral("trace_pagedown.png"), 16, [&](QPainter& p) {
        chevron(p, 8, false);
        chevron(p, 18, false);
    });
    save(QStringLiteral("trace_totop.png"), 16, [&](QPainter& p) {
        bar(p, 5);
        chevron(p, 17, true);
        chevron(p, 27, true);
    });
    save(QStringLiteral("trace_tobottom.png"), 16, [&](QPainter& p) {
        // The mirror image of trace_totop about y = 16: the bar moves from 5 to 27 and the tips
        // from 11 and 21 to 21 and 11.
        chevron(p, 5, false);
        chevron(p, 15, false);
        bar(p, 27);
    });
    save(QStringLiteral("search.png"), 16, [&](QPainter& p) {
        p.setPen(QPen(QColor(60, 60, 70), 3.5));
        p.setBrush(QColor(200, 225, 250));
        p.drawEllipse(QPointF(13, 13), 8, 8);
        p.setPen(QPen(QColor(60, 60, 70), 5, Qt::SolidLine, Qt::RoundCap));
        // The handle starts about 8.5 units from the lens centre, just on the rim of radius 8, so
        // the two join without a gap.
        p.drawLine(QPointF(19, 19), QPointF(28, 28));
    });
}

// The BC window's stop-mode buttons (modules/bc/icons); its frame editor uses the item icons.
void bc_icons()
{
    const QColor stopRed(200, 40, 40);
    const auto stopSquare = [&](QPainter& p, QRectF r) {
        p.setPen(QPen(stopRed.darker(160), 1));
        p.setBrush(stopRed);
        p.drawRect(r);
    };
    // x is the bar's left edge. With no pen, the bar is exactly 3.5 units wide.
    const auto bar = [](QPainter& p, double x) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(60, 60, 70));
        p.drawRect(QRectF(x, 4, 3.5, 24));
    };
    // Stop at the end of the frame: the square, then two bars (the frame's end is far).
    save(QStringLiteral("stopfar.png"), 16, [&](QPainter& p) {
        stopSquare(p, QRectF(2, 8, 16, 16));
        bar(p, 22);
        bar(p, 27);
    });
    // Stop at the end of the message: the square right at one bar.
    save(QStringLiteral("stopnear.png"), 16, [&](QPainter& p) {
        // The gap between the square and the first bar is 4 units in both pictures, so the number
        // of bars is what tells them apart.
        stopSquare(p, QRectF(4, 8, 16, 16));
        bar(p, 24);
    });
}

// The item commands beside program trees and the BC frame: copy, paste, one row up and
// down (delete and new are the file icons' delete.png and new.png).
void item_icons()
{
    const QColor arrow(40, 70, 140);
    save(QStringLiteral("item_copy.png"), 32, [&](QPainter& p) {
        p.setPen(QPen(QColor(90, 90, 100), 1.5));
        p.setBrush(QColor(225, 230, 240));
        p.drawRect(QRectF(4, 3, 16, 20));
        p.setBrush(Qt::white);
        // The front sheet is painted last and opaque, so it hides the part of the back sheet it
        // overlaps.
        p.drawRect(QRectF(12, 9, 16, 20));
    });
    save(QStringLiteral("item_paste.png"), 32, [&](QPainter& p) {
        p.setPen(QPen(QColor(110, 80, 40), 1.5));
        p.setBrush(QColor(200, 160, 100));
        p.drawRoundedRect(QRectF(4, 5, 20, 24), 2, 2);
        p.setBrush(QColor(150, 150, 160));
        p.drawRect(QRectF(10, 2, 8, 6));
        p.setPen(QPen(QColor(90, 90, 100), 1.5));
        p.setBrush(Qt::white);
        p.drawRect(QRectF(13, 12, 15, 18));
    });
    // The two row pictures are one arrow with its ends swapped, since draw_arrow puts the head at
    // the second point.
    save(QStringLiteral("row_up.png"), 32, [&](QPainter& p) { draw_arrow(p, QPointF(16, 28), QPointF(16, 4), arrow); });
    save(QStringLiteral("row_down.png"), 32, [&](QPainter& p) { draw_arrow(p, QPointF(16, 4), QPointF(16, 28), arrow); });
}

} // namespace

int main(int argc, char** argv)
{
    // Must exist before any text is drawn, because Qt's fonts need it. It also takes Qt's own
    // options out of argc and argv, so the folders are read only afterwards.
    QGuiApplication app(argc, argv);
    out_dir = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
    adapter_icons(QString(), Body::pci);
    adapter_icons(QStringLiteral("usb_"), Body::usb);
    adapter_icons(QStringLiteral("vxi_"), Body::vxi);
    instrument_icon(QStringLiteral("pribor_busy.png"), kBusy);
    instrument_icon(QStringLiteral("pribor_ready.png"), kReady);
    instrument_icon(QStringLiteral("pribor_running.png"), kRunning);
    // A white body gets a mid-grey outline, 255 / 2.2 or about 116, which keeps its shape visible
    // on a white background.
    save(QStringLiteral("dev/usb_white.png"), 32, [&](QPainter& p) { draw_body(p, Body::usb, Qt::white); });
    virtual_terminal_icons();
    action_icons();
    file_icons();
    monitor_filter_icons();
    item_icons();
    // The second and third folders are optional, and their icons are skipped if they are not
    // given. They are told apart by position, so the third cannot be passed without the second.
    if (argc > 2) {
        out_dir = QString::fromLocal8Bit(argv[2]);
        trace_icons();
    }
    if (argc > 3) {
        out_dir = QString::fromLocal8Bit(argv[3]);
        bc_icons();
    }
    return 0;
}
