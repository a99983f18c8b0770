/*
 * Draws the numbered subaddress squares from a table of pictures shared by the buttons. A setter
 * stores the new look or busy look and calls refreshPixmap(), which fetches the matching picture
 * from SaPixmapCache and puts it into the button's palette; paintEvent() later fills a rounded
 * square from that palette. The table is filled cell by cell on first request and emptied when the
 * application object is destroyed. It has no locking, so it belongs to the GUI thread, like the
 * pixmaps in it.
 */
#include "modules/rt/gui/mini_button.h"

#include <QBitmap>
#include <QCoreApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>

#include <memory>

namespace {

// Rows are indexed by the Look value and columns by the BusyLook value, so a new enumerator in
// either needs a larger table here.
constexpr int kLooks = 4;
constexpr int kBusyColumns = 3;
constexpr int kRoundness = 25;

std::unique_ptr<QPixmap> cells[kLooks][kBusyColumns];
bool cleanupRegistered = false;

void clearCells()
{
    for (auto& row : cells)
        for (auto& cell : row)
            cell.reset();
}

// Looks 1 and 2 have a busy variant; every other look uses column 2.
int columnFor(int look, int busyLook)
{
    if ((look == miniButton::kEnabled || look == miniButton::kSemiEnabled) && busyLook >= 0 && busyLook < kBusyColumns)
        return busyLook;
    return miniButton::kNotBusy;
}

} // namespace

// The images live in this static library: their registration must be pulled in (outside
// any namespace, as Q_INIT_RESOURCE requires).
static void initResources()
{
    // pixmap() comes through here on each call; the flag limits the registration to the first one.
    static bool done = false;
    if (!done) {
        Q_INIT_RESOURCE(rt_images);
        done = true;
    }
}

// ---- SaPixmapCache ----------------------------------------------------------------------

QString SaPixmapCache::resourceFor(int look, int busyLook)
{
    switch (look) {
    case miniButton::kEnabled:
        return busyLook == miniButton::kBusy ? QStringLiteral(":/images/sa_enabled_busy.png")
                                             : QStringLiteral(":/images/sa_enabled.png");
    case miniButton::kSemiEnabled:
        return busyLook == miniButton::kBusy ? QStringLiteral(":/images/sa_semienabled_busy.png")
                                             : QStringLiteral(":/images/sa_semienabled.png");
    case miniButton::kDisabled:
        return QStringLiteral(":/images/sa_disabled.png");
    default:
        return QStringLiteral(":/images/sa_none.png");
    }
}

const QPixmap& SaPixmapCache::pixmap(int look, int busyLook, const QSize& size)
{
    initResources();
    // A look outside 0..3 is shown as blank, which keeps the row index inside the table.
    const int row = look >= 0 && look < kLooks ? look : miniButton::kBlank;
    std::unique_ptr<QPixmap>& cell = cells[row][columnFor(look, busyLook)];
    if (!cell) {
        if (!cleanupRegistered) {
            // Registered before the first cell is filled. clear() leaves the flag set, so cells
            // filled again later are still freed by the same routine.
            qAddPostRoutine(clearCells);
            cleanupRegistered = true;
        }
        cell = std::make_unique<QPixmap>(resourceFor(row, busyLook));
        // setMask() needs a mask as large as the picture. The pictures are 20 by 20 pixels, so the
        // button asking has to be 20 pixels wide as well.
        QBitmap mask(size);
        mask.fill(Qt::color0);
        QPainter painter(&mask);
        painter.setPen(Qt::color0);
        painter.setBrush(QBrush(Qt::color1, Qt::SolidPattern));
        // Relative roundness is a percentage of half the side: 25 on a 20-pixel square gives a
        // corner radius of 2.5 pixels. paintEvent() draws with the same value, so outline and mask
        // agree.
        painter.drawRoundedRect(QRect(QPoint(0, 0), size), kRoundness, kRoundness, Qt::RelativeSize);
        // The painter has to let go of the bitmap before the bitmap is used as a mask.
        painter.end();
        cell->setMask(mask);
    }
    return *cell;
}

void SaPixmapCache::clear()
{
    clearCells();
}

// ---- miniButton ---------------------------------------------------------------------------

miniButton::miniButton(int number, int size, int look, int busyLook)
    : QPushButton(nullptr), number_(number), look_(look), busyLook_(busyLook)
{
    // The size is fixed before refreshPixmap() runs, because size() becomes the size of the mask.
    setFixedSize(size, size);
    setText(QStringLiteral("%1").arg(number, 2, 10, QLatin1Char('0')));
    setCheckable(true);
    setFlat(true);
    setAutoFillBackground(true);
    if (look_ != kBlank)
        refreshPixmap();
}

miniButton::~miniButton() = default;

void miniButton::setLook(int look)
{
    look_ = look;
    refreshPixmap();
}

void miniButton::setBusyLook(int busyLook)
{
    busyLook_ = busyLook;
    refreshPixmap();
}

void miniButton::setCurrent(bool current)
{
    current_ = current;
    QFont copy = font();
    copy.setBold(current);
    setFont(copy);
}

void miniButton::setSEnabled(bool enabled)
{
    look_ = enabled ? kEnabled : kDisabled;
    refreshPixmap();
}

void miniButton::refreshPixmap()
{
    // paintEvent() reads the Button brush; the other two roles get the same picture so that the
    // stock painting of a blank button matches.
    const QBrush brush(SaPixmapCache::pixmap(look_, busyLook_, size()));
    QPalette copy = palette();
    copy.setBrush(backgroundRole(), brush);
    copy.setBrush(QPalette::Button, brush);
    copy.setBrush(QPalette::Mid, brush);
    setPalette(copy);
    update();
}

void miniButton::mousePressEvent(QMouseEvent* event)
{
    pressedWithOther_ = event->button() != Qt::LeftButton;
    QPushButton::mousePressEvent(event);
}

void miniButton::focusInEvent(QFocusEvent* event)
{
    QPushButton::focusInEvent(event);
    // Focus gained by a mouse click sends nothing. Otherwise the button would become current
    // before its click was handled, and the click would count as one on the current subaddress and
    // toggle it.
    if (busyLook_ != kNoBusyLook && (event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason))
        emit gotFocus();
}

void miniButton::paintEvent(QPaintEvent* event)
{
    if (look_ == kBlank) {
        QPushButton::paintEvent(event);
        return;
    }
    QPainter painter(this);
    painter.setBrush(palette().button());
    painter.drawRoundedRect(QRect(0, 0, width(), height()), kRoundness, kRoundness, Qt::RelativeSize);
    painter.setFont(font());
    QRect bounding;
    // drawText() fills in the rectangle the number really takes up, which the dashed focus frame
    // below is drawn around.
    painter.drawText(QRect(0, 0, width(), height()), Qt::AlignCenter, text(), &bounding);
    if (hasFocus()) {
        painter.setBrush(Qt::NoBrush);
        QPen dashed = painter.pen();
        dashed.setStyle(Qt::DashLine);
        painter.setPen(dashed);
        painter.drawRect(bounding);
    }
}
