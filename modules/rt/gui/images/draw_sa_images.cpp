// Draws the six subaddress-state images of the RT window's buttons into this folder. Run it
// again after a change here and commit the pictures; the build only compiles the PNG files.
//   g++ -std=c++17 -fPIC modules/rt/gui/images/draw_sa_images.cpp $(pkg-config --cflags --libs Qt5Gui) -o /tmp/draw_sa_images
//   /tmp/draw_sa_images modules/rt/gui/images

#include <QColor>
#include <QDir>
#include <QImage>

#include <cstdio>

namespace {

constexpr int kSize = 20;
const QColor kGreen(5, 220, 5);
const QColor kYellow(230, 230, 0);
const QColor kRed(255, 69, 65);

// The busy mark: the lower-right right triangle of 55 pixels.
bool inBusyCorner(int x, int y)
{
    return y >= 10 && x + y >= 29;
}

bool save(const QDir& dir, const char* name, const QColor& fill, bool busy)
{
    QImage image(kSize, kSize, QImage::Format_ARGB32);
    image.fill(fill.isValid() ? fill : QColor(0, 0, 0, 0));
    if (busy)
        for (int y = 0; y < kSize; ++y)
            for (int x = 0; x < kSize; ++x)
                if (inBusyCorner(x, y))
                    image.setPixelColor(x, y, kRed);
    return image.save(dir.filePath(QString::fromLatin1(name)), "PNG");
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output folder>\n", argv[0]);
        return 2;
    }
    const QDir dir(QString::fromLocal8Bit(argv[1]));
    const bool ok = save(dir, "sa_enabled.png", kGreen, false) && save(dir, "sa_semienabled.png", kYellow, false) &&
                    save(dir, "sa_disabled.png", kRed, false) && save(dir, "sa_enabled_busy.png", kGreen, true) &&
                    save(dir, "sa_semienabled_busy.png", kYellow, true) && save(dir, "sa_none.png", QColor(), false);
    return ok ? 0 : 1;
}
