/*
 * Draws single indicators into images and compares chosen pixels, then checks how indicators
 * report mouse presses, how a group numbers 32 of them, and how an exclusive group keeps one
 * checked. An indicator takes two classes, one for the centre and one for the rim, and the pixel
 * tests pin down how the pair becomes colours, corner marks or a grey cross. Groups pass classes
 * on by number, and the exclusive group turns presses on its members into signals with ids. The
 * widgets are never shown: render and QTest work on them directly.
 */
#include "shared/gui/activ_btn.h"
#include "shared/gui/activ_btn_group.h"
#include "tests/support/test_main.h"

#include <QGridLayout>
#include <QImage>
#include <QLabel>
#include <QSignalSpy>

namespace {

// Magenta is none of the colours the tests expect, so a pixel that render leaves untouched fails
// its comparison. The image is a snapshot: after changing the button, render again.
QImage rendered(ActivityButton& button)
{
    QImage image(button.size(), QImage::Format_ARGB32);
    image.fill(Qt::magenta);
    button.render(&image);
    return image;
}

// Colours are compared exactly, so smoothed edges that blend two colours would fail the checks
// close to a line or a triangle.
QColor pixel(const QImage& image, int x, int y)
{
    return image.pixelColor(x, y);
}

} // namespace

// Each test creates its own widgets. The two drawing tests run once for every row of their _data
// slot.
class ActivityButtonsTest : public QObject {
    Q_OBJECT
private slots:
    void indicator_is_twenty_pixels_square();
    void unknown_class_paints_grey_cross_data();
    void unknown_class_paints_grey_cross();
    void classes_paint_rim_centre_and_corner_marks_data();
    void classes_paint_rim_centre_and_corner_marks();
    void frame_shows_the_check();
    void flags_report_whether_they_changed();
    void presses_check_and_tell_by_button();
    void group_numbers_its_indicators_four_to_a_row();
    void group_passes_classes_by_number();
    void exclusive_group_keeps_one_checked();
};

void ActivityButtonsTest::indicator_is_twenty_pixels_square()
{
    // Minimum and maximum size agree with the hint, so a layout can neither stretch nor squeeze
    // the indicator. The pixel positions in the tests below depend on these 20 by 20 pixels.
    ActivityButton button;
    QCOMPARE(button.size(), QSize(20, 20));
    QCOMPARE(button.sizeHint(), QSize(20, 20));
    QCOMPARE(button.minimumSize(), QSize(20, 20));
    QCOMPARE(button.maximumSize(), QSize(20, 20));
}

void ActivityButtonsTest::unknown_class_paints_grey_cross_data()
{
    // The classes travel through the table as int, which needs no meta-type declaration, and are
    // cast back to ActivityClasses in the test.
    QTest::addColumn<int>("centre");
    QTest::addColumn<int>("rim");
    QTest::newRow("nothing known") << int(acOff) << int(acOff);
    // One unknown class is enough to replace the whole drawing by the cross; the valid rim must
    // leave no trace.
    QTest::newRow("centre off") << int(acOff) << int(acValid);
    QTest::newRow("rim off") << int(acInvalid) << int(acOff);
}

void ActivityButtonsTest::unknown_class_paints_grey_cross()
{
    QFETCH(int, centre);
    QFETCH(int, rim);
    ActivityButton button;
    button.setActivityClassCenter(ActivityClasses(centre));
    button.setActivityClassRim(ActivityClasses(rim));
    const QImage image = rendered(button);
    // Inside the 2-pixel white frame: both diagonals black on grey.
    QCOMPARE(pixel(image, 0, 0), QColor(Qt::white));
    // The square spans pixels 2 to 17. One diagonal has x = y, as at (4, 4) and (10, 10); the
    // other has x + y = 19, as at (15, 4) and (4, 15). The three grey points lie on neither.
    QCOMPARE(pixel(image, 10, 10), QColor(Qt::black));
    QCOMPARE(pixel(image, 4, 4), QColor(Qt::black));
    QCOMPARE(pixel(image, 15, 4), QColor(Qt::black));
    QCOMPARE(pixel(image, 4, 15), QColor(Qt::black));
    QCOMPARE(pixel(image, 10, 4), QColor(Qt::gray));
    QCOMPARE(pixel(image, 4, 10), QColor(Qt::gray));
    QCOMPARE(pixel(image, 16, 10), QColor(Qt::gray));
}

void ActivityButtonsTest::classes_paint_rim_centre_and_corner_marks_data()
{
    QTest::addColumn<int>("centre");
    QTest::addColumn<int>("rim");
    QTest::addColumn<QColor>("rimColour");
    QTest::addColumn<QColor>("centreColour");
    QTest::addColumn<QColor>("innerCorner");
    QTest::addColumn<QColor>("outerCorner");

    const QColor grey(Qt::gray), red(Qt::red), yellow(Qt::yellow), green(Qt::green);
    // A class without a corner mark has its plain colour in the corner as well, so here
    // innerCorner repeats the green of the centre and outerCorner the grey of the rim.
    QTest::newRow("idle rim, valid centre") << int(acValid) << int(acIdle) << grey << green << green << grey;
    QTest::newRow("invalid rim, no-answer centre") << int(acNoAnswer) << int(acInvalid) << red << yellow << yellow
                                                   << red;
    // Busy and status flags both paint green and differ only in the mark, yellow for busy and red
    // for status flags. This row and the next swap them between centre and rim, which shows that
    // each mark follows its own class.
    QTest::newRow("busy over status flags") << int(acBusy) << int(acStatusFlags) << green << green << yellow << red;
    QTest::newRow("status flags over busy") << int(acStatusFlags) << int(acBusy) << green << green << red << yellow;
    QTest::newRow("busy centre, idle rim") << int(acBusy) << int(acIdle) << grey << green << yellow << grey;
}

void ActivityButtonsTest::classes_paint_rim_centre_and_corner_marks()
{
    QFETCH(int, centre);
    QFETCH(int, rim);
    QFETCH(QColor, rimColour);
    QFETCH(QColor, centreColour);
    QFETCH(QColor, innerCorner);
    QFETCH(QColor, outerCorner);
    ActivityButton button;
    button.setActivityClassCenter(ActivityClasses(centre));
    button.setActivityClassRim(ActivityClasses(rim));
    const QImage image = rendered(button);
    // Square (2, 2, 16, 16), centre (6, 6, 8, 8); corner marks fill the bottom-right triangles.
    QCOMPARE(pixel(image, 3, 3), rimColour);
    // (16, 3) and (3, 16) lie exactly on the line x + y = 19 and still have the rim colour, so the
    // outer mark starts beyond that diagonal.
    QCOMPARE(pixel(image, 16, 3), rimColour);
    QCOMPARE(pixel(image, 3, 16), rimColour);
    QCOMPARE(pixel(image, 7, 7), centreColour);
    // The centre covers pixels 6 to 13, so (12, 12) is in its bottom-right half. It must show the
    // centre's mark even when the rim has a mark of its own, as in the rows that pair busy with
    // status flags.
    QCOMPARE(pixel(image, 12, 12), innerCorner);
    QCOMPARE(pixel(image, 17, 17), outerCorner);
    QCOMPARE(pixel(image, 16, 15), outerCorner);
}

void ActivityButtonsTest::frame_shows_the_check()
{
    ActivityButton button;
    button.setActivityClassCenter(acValid);
    button.setActivityClassRim(acInvalid);
    QCOMPARE(pixel(rendered(button), 1, 1), QColor(Qt::white));
    // Checking changes only the frame, from white to black; (19, 19) is the last pixel, so the
    // frame is tested on the far side too.
    button.setChecked(true);
    QCOMPARE(pixel(rendered(button), 1, 1), QColor(Qt::black));
    QCOMPARE(pixel(rendered(button), 19, 19), QColor(Qt::black));
    // Unframed, the square fills the whole widget.
    button.setFramed(false);
    const QImage image = rendered(button);
    // The button is still checked, but without a frame nothing shows it: the red rim now begins at
    // (0, 0).
    QCOMPARE(pixel(image, 0, 0), QColor(Qt::red));
    QCOMPARE(pixel(image, 10, 10), QColor(Qt::green));
}

void ActivityButtonsTest::flags_report_whether_they_changed()
{
    ActivityButton button;
    QVERIFY(button.isFramed());
    QVERIFY(!button.isChecked());
    // The setters return true only if the value changed, so setting the value already held gives
    // false. A new button is framed, unchecked and has both classes off.
    QVERIFY(!button.setChecked(false));
    QVERIFY(button.setChecked(true));
    QVERIFY(!button.setChecked(true));
    QVERIFY(button.isChecked());
    QVERIFY(button.setFramed(false));
    QVERIFY(!button.setFramed(false));
    QCOMPARE(button.centerClass(), acOff);
    QCOMPARE(button.rimClass(), acOff);
}

void ActivityButtonsTest::presses_check_and_tell_by_button()
{
    ActivityButton button;
    QSignalSpy clicked(&button, &ActivityButton::click);
    QSignalSpy checked(&button, &ActivityButton::checked);
    QSignalSpy popup(&button, &ActivityButton::popupMenu);
    QSignalSpy doubled(&button, &ActivityButton::doubleClick);

    // The right button asks for a menu at the global position of the press and leaves the check
    // alone.
    QTest::mouseClick(&button, Qt::RightButton, Qt::NoModifier, QPoint(5, 6));
    QCOMPARE(popup.count(), 1);
    QCOMPARE(popup.at(0).at(0).toPoint(), button.mapToGlobal(QPoint(5, 6)));
    QVERIFY(!button.isChecked());
    QCOMPARE(clicked.count(), 0);

    QTest::mouseClick(&button, Qt::MiddleButton);
    // The sum is still the 1 left by the popup above, so the middle button has set off none of the
    // three signals.
    QCOMPARE(clicked.count() + checked.count() + popup.count(), 1);

    QTest::mouseClick(&button, Qt::LeftButton);
    QVERIFY(button.isChecked());
    QCOMPARE(clicked.count(), 1);
    QCOMPARE(checked.count(), 1);
    // A press on a checked button tells again.
    QTest::mouseClick(&button, Qt::LeftButton);
    QCOMPARE(checked.count(), 2);

    QTest::mouseDClick(&button, Qt::LeftButton);
    QCOMPARE(doubled.count(), 1);
    // Only the left button reports a double click, so the count stays at 1.
    QTest::mouseDClick(&button, Qt::RightButton);
    QCOMPARE(doubled.count(), 1);
}

void ActivityButtonsTest::group_numbers_its_indicators_four_to_a_row()
{
    ActivityButtonGroup group;
    QCOMPARE(int(group.buttons().size()), 32);
    auto* grid = qobject_cast<QGridLayout*>(group.layout());
    QVERIFY(grid);
    QCOMPARE(grid->spacing(), 1);
    QCOMPARE(grid->contentsMargins(), QMargins(2, 2, 2, 2));
    // findChildren returns direct children in the order they were added, so labels[i] is number i
    // only if the group creates its labels in ascending order.
    const QList<QLabel*> labels = group.findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly);
    QCOMPARE(labels.size(), 32);
    for (int i = 0; i < 32; ++i) {
        QCOMPARE(labels[i]->text(), QStringLiteral("%1").arg(i, 2, 10, QLatin1Char('0')));
        int row, column, rows, columns;
        grid->getItemPosition(grid->indexOf(labels[i]), &row, &column, &rows, &columns);
        QCOMPARE(row, i / 4);
        // Every indicator takes two grid columns, label first, counted from column 1. Number 13 is
        // in row 3 with its label in column 3 and its indicator in column 4.
        QCOMPARE(column, 2 * (i % 4) + 1);
        // Each number's indicator stands right of it.
        grid->getItemPosition(grid->indexOf(group.buttons()[size_t(i)]), &row, &column, &rows, &columns);
        QCOMPARE(row, i / 4);
        QCOMPARE(column, 2 * (i % 4) + 2);
        QVERIFY(group.buttons()[size_t(i)]->isFramed());
    }
    QCOMPARE(labels.first()->text(), QStringLiteral("00"));
    QCOMPARE(labels.last()->text(), QStringLiteral("31"));
}

void ActivityButtonsTest::group_passes_classes_by_number()
{
    ActivityButtonGroup group;
    group.setActivityClassCenter(7, acBusy);
    group.setActivityClassRim(31, acNoAnswer);
    group.setActivityClassRim(32, acInvalid); // ignored with a warning
    // Numbers outside 0 to 31 must be dropped before they are used as an index, at the lower end
    // as well as the upper.
    group.setActivityClassCenter(-1, acInvalid);
    QCOMPARE(group.buttons()[7]->centerClass(), acBusy);
    QCOMPARE(group.buttons()[7]->rimClass(), acOff);
    QCOMPARE(group.buttons()[31]->rimClass(), acNoAnswer);
    // Stops before 31, whose rim was set above. It includes 7, where only the centre was set: the
    // two classes are independent.
    for (size_t i = 0; i < 31; ++i)
        QCOMPARE(group.buttons()[i]->rimClass(), acOff);
}

void ActivityButtonsTest::exclusive_group_keeps_one_checked()
{
    ActivityButton single;
    ActivityButtonGroup group;
    ActivityButtonExclusiveGroup selection;
    // The first button added becomes the checked one without a click, so the selection starts with
    // a choice.
    selection.addButton(&single, 0);
    QVERIFY(single.isChecked());
    // The return value is the next free id, 1 + 32 = 33, where a further group can continue.
    // Adding the group leaves the earlier choice in place.
    QCOMPARE(selection.addButtons(&group, 1), 33);
    for (ActivityButton* button : group.buttons())
        QVERIFY(!button->isChecked());

    QSignalSpy checked(&selection, &ActivityButtonExclusiveGroup::checked);
    QSignalSpy doubled(&selection, &ActivityButtonExclusiveGroup::doubleClick);
    QTest::mouseClick(group.buttons()[5], Qt::LeftButton);
    QCOMPARE(checked.count(), 1);
    // Ids count from the start given to addButtons, so indicator 5 reports 1 + 5 = 6, and
    // indicator 31 further down reports 32.
    QCOMPARE(checked.at(0).at(0).toInt(), 6);
    QVERIFY(!single.isChecked());
    QVERIFY(group.buttons()[5]->isChecked());

    // The choice has to move back across the group boundary: pressing the single button unchecks
    // the member of the group.
    QTest::mouseClick(&single, Qt::LeftButton);
    QCOMPARE(checked.at(1).at(0).toInt(), 0);
    QVERIFY(single.isChecked());
    int checked_count = 0;
    for (ActivityButton* button : group.buttons())
        checked_count += button->isChecked();
    QCOMPARE(checked_count, 0);

    QTest::mouseDClick(group.buttons()[31], Qt::LeftButton);
    QCOMPARE(doubled.count(), 1);
    QCOMPARE(doubled.at(0).at(0).toInt(), 32);
}

TAVRIN_TEST_MAIN(ActivityButtonsTest)
#include "tst_activity_buttons.moc"
