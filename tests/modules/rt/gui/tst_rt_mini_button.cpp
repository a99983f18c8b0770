// The subaddress buttons, their generated images and the word-count pad.

#include "modules/rt/gui/big_num_pad.h"
#include "modules/rt/gui/mini_button.h"
#include "tests/support/test_main.h"

#include <QBitmap>
#include <QFocusEvent>
#include <QImage>
#include <QSignalSpy>

#include <array>

namespace {

// Checks miniButton and the BigNumPad built from such buttons through what they expose: text,
// look, signals and the pixels behind the number. Pictures are read back from a button's palette
// or straight from the resource and compared with three fixed colours, so a wrong picture fails
// even when the look value is right. The pad tests hand in an array of 32 flags, click buttons and
// compare the array afterwards. Each test builds its own widgets and does not rely on another test
// having run.
const QColor kGreen(5, 220, 5);
const QColor kYellow(230, 230, 0);
const QColor kRed(255, 69, 65);

// Takes the texture of the Button brush, where the picture is expected, so nothing has to be shown
// or painted. Coordinates are texture pixels, 0 to 19 for the 20-pixel buttons used here. Without
// a texture the result is an invalid colour, which matches none of the constants.
QColor pixel_of_brush(const QWidget& button, int x, int y)
{
    return button.palette().button().texture().toImage().pixelColor(x, y);
}

} // namespace

// Qt Test runs the private slots. One named like another plus "_data" is not a test itself: it
// fills the table, and its partner runs once per row, finding columns by their string names, which
// must therefore agree.
class TestRtMiniButton : public QObject {
    Q_OBJECT

private slots:
    void text_data()
    {
        QTest::addColumn<int>("number");
        QTest::addColumn<QString>("text");
        // Numbers below ten get a leading zero: 5 becomes "05", while 31 stays as it is.
        QTest::newRow("0") << 0 << "00";
        QTest::newRow("5") << 5 << "05";
        QTest::newRow("31") << 31 << "31";
        QTest::newRow("32") << 32 << "32";
    }
    void text()
    {
        QFETCH(int, number);
        miniButton button(number, 20, miniButton::kEnabled, miniButton::kNotBusy);
        QTEST(button.text(), "text");
        QCOMPARE(button.size(), QSize(20, 20));
        QVERIFY(button.isCheckable());
        QVERIFY(button.isFlat());
    }

    // The look and busy look choose the picture behind the number; the centre shows its
    // colour and the lower-right corner turns red only for a busy legal look.
    void lookGivesImage_data()
    {
        // Raw values as the rows use them: look 1 is enabled, 2 semi-enabled, 3 disabled; busy 1
        // is busy, 2 not busy, 0 the value of the pad's buttons.
        QTest::addColumn<int>("look");
        QTest::addColumn<int>("busy");
        QTest::addColumn<QString>("resource");
        QTest::addColumn<QColor>("centre");
        QTest::addColumn<QColor>("corner");
        QTest::newRow("enabled") << 1 << 2 << ":/images/sa_enabled.png" << kGreen << kGreen;
        QTest::newRow("enabled busy") << 1 << 1 << ":/images/sa_enabled_busy.png" << kGreen << kRed;
        QTest::newRow("enabled, pad") << 1 << 0 << ":/images/sa_enabled.png" << kGreen << kGreen;
        QTest::newRow("semi") << 2 << 2 << ":/images/sa_semienabled.png" << kYellow << kYellow;
        QTest::newRow("semi busy") << 2 << 1 << ":/images/sa_semienabled_busy.png" << kYellow << kRed;
        QTest::newRow("disabled") << 3 << 2 << ":/images/sa_disabled.png" << kRed << kRed;
        QTest::newRow("disabled, busy ignored") << 3 << 1 << ":/images/sa_disabled.png" << kRed << kRed;
    }
    void lookGivesImage()
    {
        QFETCH(int, look);
        QFETCH(int, busy);
        QTEST(SaPixmapCache::resourceFor(look, busy), "resource");
        // Built disabled and not busy, so the enabled and semi-enabled rows pass only if the
        // setters below replace the picture.
        miniButton button(7, 20, miniButton::kDisabled, miniButton::kNotBusy);
        button.setBusyLook(busy);
        button.setLook(look);
        // At (10, 5) the point lies above the busy triangle, which begins at row 10; (16, 16) lies
        // inside it, as 16 + 16 reaches 29.
        QTEST(pixel_of_brush(button, 10, 5), "centre");
        QTEST(pixel_of_brush(button, 16, 16), "corner");
        // The pixmap is masked to a rounded square: its very corner is cut away.
        QVERIFY(!button.palette().button().texture().mask().toImage().pixelIndex(0, 0));
    }

    // A blank button paints as a plain flat push button: no picture is loaded for it.
    void blankLoadsNoImage()
    {
        miniButton button(0, 20, miniButton::kBlank, miniButton::kNotBusy);
        QVERIFY(button.palette().button().texture().isNull());
        // The look is already kBlank, so this also shows that setLook loads the picture when the
        // value does not change.
        button.setLook(miniButton::kBlank); // refreshed explicitly: the transparent picture
        QCOMPARE(pixel_of_brush(button, 10, 10).alpha(), 0);
    }

    void setSEnabled()
    {
        // Starting from blank makes both calls change the look, so neither check can pass on the
        // initial value.
        miniButton button(1, 20, miniButton::kBlank, miniButton::kNoBusyLook);
        button.setSEnabled(true);
        QCOMPARE(button.look(), int(miniButton::kEnabled));
        button.setSEnabled(false);
        QCOMPARE(button.look(), int(miniButton::kDisabled));
    }

    // The generated pictures: the colours and the 55-pixel triangle of the busy variant.
    void generatedImages_data()
    {
        QTest::addColumn<QString>("resource");
        QTest::addColumn<QColor>("fill");
        QTest::addColumn<bool>("busyCorner");
        QTest::newRow("enabled") << ":/images/sa_enabled.png" << kGreen << false;
        QTest::newRow("semi") << ":/images/sa_semienabled.png" << kYellow << false;
        QTest::newRow("disabled") << ":/images/sa_disabled.png" << kRed << false;
        QTest::newRow("enabled busy") << ":/images/sa_enabled_busy.png" << kGreen << true;
        QTest::newRow("semi busy") << ":/images/sa_semienabled_busy.png" << kYellow << true;
        // Fully transparent: only the alpha of this picture is compared.
        QTest::newRow("none") << ":/images/sa_none.png" << QColor(0, 0, 0, 0) << false;
    }
    void generatedImages()
    {
        QFETCH(QString, resource);
        QFETCH(QColor, fill);
        QFETCH(bool, busyCorner);
        SaPixmapCache::resourceFor(1, 1); // the resources register on the cache's first use
        SaPixmapCache::pixmap(1, 2, QSize(20, 20));
        // Loaded by its resource path, not taken from a button, so the rounded mask plays no part
        // and all 400 pixels can be checked. A path that is not registered gives a null image,
        // which fails the size check.
        const QImage image(resource);
        QCOMPARE(image.size(), QSize(20, 20));
        QVERIFY(image.hasAlphaChannel());
        int red = 0;
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 20; ++x) {
                // Row 10 has one corner pixel (x = 19), row 11 two, and so on to ten in row 19 (x
                // from 10): 1 + 2 + ... + 10 = 55.
                const bool corner = busyCorner && y >= 10 && x + y >= 29;
                const QColor expected = corner ? kRed : fill;
                const QColor got = image.pixelColor(x, y);
                // Colour is skipped where transparency is expected, since the RGB of an invisible
                // pixel has no meaning.
                if (got.alpha() != expected.alpha() || (expected.alpha() && got.rgb() != expected.rgb()))
                    QFAIL(qPrintable(QStringLiteral("pixel %1,%2 is %3").arg(x).arg(y).arg(got.name(QColor::HexArgb))));
                // Counts the expected corner pixels; each has already matched the image, because
                // QFAIL leaves the function on a mismatch.
                red += corner;
            }
        QCOMPARE(red, busyCorner ? 55 : 0);
    }

    // gotFocus only for focus by Tab or Backtab, never for the pad's buttons.
    void gotFocus_data()
    {
        QTest::addColumn<int>("busyLook");
        QTest::addColumn<int>("reason");
        QTest::addColumn<int>("signals");
        QTest::newRow("tab") << 2 << int(Qt::TabFocusReason) << 1;
        QTest::newRow("backtab") << 1 << int(Qt::BacktabFocusReason) << 1;
        QTest::newRow("mouse") << 2 << int(Qt::MouseFocusReason) << 0;
        QTest::newRow("other") << 2 << int(Qt::OtherFocusReason) << 0;
        QTest::newRow("pad button, tab") << 0 << int(Qt::TabFocusReason) << 0;
    }
    void gotFocus()
    {
        QFETCH(int, busyLook);
        QFETCH(int, reason);
        miniButton button(3, 20, miniButton::kEnabled, busyLook);
        QSignalSpy spy(&button, &miniButton::gotFocus);
        QFocusEvent event(QEvent::FocusIn, Qt::FocusReason(reason));
        // Delivered directly and synchronously, so the test needs neither a shown window nor real
        // keyboard focus, and the spy can be read at once.
        QApplication::sendEvent(&button, &event);
        QTEST(int(spy.count()), "signals");
    }

    void pressedWithOtherButton()
    {
        miniButton button(3, 20, miniButton::kEnabled, miniButton::kNotBusy);
        QTest::mousePress(&button, Qt::RightButton);
        // Read while the right button is still down; the later left click must clear the flag
        // again.
        QVERIFY(button.pressedWithOtherButton());
        QTest::mouseRelease(&button, Qt::RightButton);
        QTest::mouseClick(&button, Qt::LeftButton);
        QVERIFY(!button.pressedWithOtherButton());
    }

    // The pad: what each way of leaving it does to the 32 flags.
    void padLeaving_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<bool>("written");
        QTest::newRow("apply") << "apply" << true;
        QTest::newRow("cancel") << "cancel" << false;
        QTest::newRow("close") << "close" << false;
    }
    void padLeaving()
    {
        QFETCH(QString, action);
        QFETCH(bool, written);
        QWidget window;
        BigNumPad pad(32, 8, &window);
        QSignalSpy changed(&pad, &BigNumPad::flagsChanged);
        QSignalSpy move(&pad, &BigNumPad::needMoveWCNumPad);
        std::array<bool, 32> flags{};
        // Index is word count minus one: flag 0 stands for 1 word, flag 31 for 32 words.
        flags[0] = flags[31] = true;
        const std::array<bool, 32> before = flags;

        // The pad receives the array itself, not a copy made here, and Apply writes into it, so
        // the array must outlive the pad's use of it.
        pad.restore(flags.data());
        QCOMPARE(move.count(), 1);
        QVERIFY(pad.isVisible());
        QVERIFY(pad.numberButton(0)->isChecked());
        QVERIFY(pad.numberButton(31)->isChecked());
        QVERIFY(!pad.numberButton(6)->isChecked());
        QCOMPARE(pad.numberButton(31)->text(), QStringLiteral("32"));

        pad.numberButton(6)->click();  // word count 7 becomes legal
        pad.numberButton(31)->click(); // 32 no longer
        if (action == "apply")
            pad.applyButton()->click();
        else if (action == "cancel")
            pad.cancelButton()->click();
        else
            pad.close();

        QVERIFY(!pad.isVisible());
        QCOMPARE(changed.count(), written ? 1 : 0);
        // Starts from the flags before the clicks: cancel and close must leave all 32 untouched,
        // and apply may change only the two clicked.
        std::array<bool, 32> expected = before;
        if (written) {
            expected[6] = true;
            expected[31] = false;
        }
        QVERIFY(flags == expected);

        // A second restore shows the flags as they are now, not the buttons' last state.
        pad.restore(flags.data());
        // Button 6 was checked when the pad was left. After apply flag 6 is true and it shows
        // checked; after cancel or close the flag is still false and the check must be gone.
        QCOMPARE(pad.numberButton(6)->isChecked(), written);
    }

    void padButtonLooks()
    {
        QWidget window;
        BigNumPad pad(32, 8, &window);
        QVERIFY(pad.windowFlags().testFlag(Qt::FramelessWindowHint));
        QCOMPARE(pad.windowTitle(), QStringLiteral("Допустимое количество слов"));
        miniButton* seven = pad.numberButton(6);
        QCOMPARE(seven->text(), QStringLiteral("07"));
        QCOMPARE(seven->look(), int(miniButton::kDisabled));
        // Set by program rather than by a click, so the look has to follow the checked state
        // itself, not the mouse.
        seven->setChecked(true);
        QCOMPARE(seven->look(), int(miniButton::kEnabled));
        QCOMPARE(pixel_of_brush(*seven, 10, 10), kGreen);
        seven->setChecked(false);
        QCOMPARE(seven->look(), int(miniButton::kDisabled));
        QCOMPARE(pixel_of_brush(*seven, 10, 10), kRed);
    }
};

// The .moc include below is needed because the Q_OBJECT class is defined in this source file and
// not in a header.
TAVRIN_TEST_MAIN(TestRtMiniButton)
#include "tst_rt_mini_button.moc"
