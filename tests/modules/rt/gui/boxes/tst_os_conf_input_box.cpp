// The status-word flags box: clicks, typed digits and refreshes against the AllConf
// record, the extended-status switch, the cursor rules of the status-word field and the
// connectors' colours.

#include "modules/rt/config/rt_config.h"
#include "modules/rt/gui/boxes/os_conf_input_box.h"
#include "modules/rt/gui/boxes/stick_place.h"
#include "tests/modules/rt/gui/boxes/signal_log.h"
#include "tests/support/test_main.h"

#include <QCheckBox>
#include <QImage>
#include <QLineEdit>
#include <QSignalBlocker>

namespace {

using Field = bool AllConfData::*;

// The flag boxes top to bottom: text, tool tip, record field, change signal, the digit's
// place in the status-word text, the box's set slot, and whether it is an extended flag.
struct FlagRow {
    const char* text;
    const char* toolTip;
    Field field;
    const char* signal;
    int position;
    const char* slot;
    bool extended;
};

const FlagRow kRows[10] = {
    {"ОШС", "Ошибка в сообщении", &AllConfData::errorInMessage, "errorInMessagev_changed", 6, "setErrorInMessage", true},
    {"ЗО", "Запрос обслуживания", &AllConfData::serviceRequest, "serviceRequestv_changed", 8, "setServiceRequest", false},
    {"Р12", "Резерв 12", &AllConfData::reserved12, "reserved12v_changed", 10, "setReserved12", true},
    {"Р13", "Резерв 13", &AllConfData::reserved13, "reserved13v_changed", 11, "setReserved13", true},
    {"Р14", "Резерв 14", &AllConfData::reserved14, "reserved14v_changed", 12, "setReserved14", true},
    {"ПГК", "Принята групповая команда", &AllConfData::bcstRcvd, "bcstRcvdv_changed", 14, "setBcstRcvd", true},
    {"АЗ", "Абонент занят", &AllConfData::busy, "isBusyv_changed", 15, "setIsBusy", false},
    {"НА", "Неисправность абонента", &AllConfData::subsystemFail, "subsystemFailv_changed", 16, "setSubsystemFail", false},
    {"ПУИ", "Принято управление интерфейсом", &AllConfData::busControlAccepted, "deviceControlAcceptedv_changed", 17,
     "setDeviceControlAccepted", false},
    {"НОУ", "Неисправность ОУ", &AllConfData::rtFail, "rtFailv_changed", 18, "setRTFail", false},
};

QCheckBox* flag_box(const OSConfInputBox& box, int row)
{
    return qobject_cast<QCheckBox*>(box.widgetAt(2 + row));
}

// A page of the window with the box on it, shown so that geometry is real.
struct Page {
    explicit Page(bool extended)
    {
        conf.data_.extendedOS = extended;
        box = new OSConfInputBox(&conf, &widget);
        widget.resize(400, 400);
        widget.show();
        QVERIFY(QTest::qWaitForWindowExposed(&widget));
    }
    QLineEdit* field() const { return box->statusWordField(); }
    QString text() const { return field()->displayText(); }

    AllConf conf;
    QWidget widget;
    OSConfInputBox* box = nullptr; // the page's child
};

void type_at(QLineEdit* field, int position, const QString& keys)
{
    field->setFocus();
    field->setCursorPosition(position);
    QTest::keyClicks(field, keys);
}

} // namespace

class TestOsConfInputBox : public QObject {
    Q_OBJECT

private slots:
    void flags_data()
    {
        QTest::addColumn<int>("row");
        for (int row = 0; row < 10; ++row)
            QTest::addRow("%s", kRows[row].slot) << row;
    }

    // Texts; a click stores its own flag with the field's signal then changed(), and the
    // digit follows; the box's set slot does the same for code, and an equal value is
    // announced nothing.
    void flags()
    {
        QFETCH(int, row);
        const FlagRow& r = kRows[row];
        Page page(true);
        QCheckBox* check = flag_box(*page.box, row);
        QCOMPARE(check->text(), QString::fromUtf8(r.text));
        QCOMPARE(check->toolTip(), QString::fromUtf8(r.toolTip));
        QCOMPARE(page.text(), QStringLiteral("XXXXX 0X0 000 00000"));

        fixture::SignalLog log(&page.conf);
        check->click();
        QVERIFY(page.conf.data_.*r.field);
        QCOMPARE(log.names(), (QStringList{QLatin1String(r.signal), QStringLiteral("changed")}));
        QString expected = QStringLiteral("XXXXX 0X0 000 00000");
        expected[r.position] = QLatin1Char('1');
        QCOMPARE(page.text(), expected);

        log.clear();
        QVERIFY(QMetaObject::invokeMethod(page.box, r.slot, Q_ARG(bool, false)));
        QVERIFY(!(page.conf.data_.*r.field));
        QVERIFY(!check->isChecked());
        QCOMPARE(log.names(), (QStringList{QLatin1String(r.signal), QStringLiteral("changed")}));
        QCOMPARE(page.text(), QStringLiteral("XXXXX 0X0 000 00000"));
        log.clear();
        QVERIFY(QMetaObject::invokeMethod(page.box, r.slot, Q_ARG(bool, false)));
        QCOMPARE(log.names(), QStringList());
    }

    // Switching extended status off clears the extended flags in the record (each
    // announced), greys their boxes, reddens their connectors and masks their digits;
    // switching it on again sets none of them.
    void extendedOff()
    {
        Page page(true);
        flag_box(*page.box, 0)->click(); // ОШС
        flag_box(*page.box, 5)->click(); // ПГК
        flag_box(*page.box, 6)->click(); // АЗ, not extended
        QCOMPARE(page.text(), QStringLiteral("XXXXX 1X0 000 11000"));

        fixture::SignalLog log(&page.conf);
        qobject_cast<QCheckBox*>(page.box->widgetAt(1))->click();
        QCOMPARE(log.names(), (QStringList{"errorInMessagev_changed", "changed", "bcstRcvdv_changed", "changed",
                                           "extendedOSv_changed", "changed"}));
        QVERIFY(!page.conf.data_.extendedOS);
        QVERIFY(!page.conf.data_.errorInMessage);
        QVERIFY(!page.conf.data_.bcstRcvd);
        QVERIFY(page.conf.data_.busy);
        QCOMPARE(page.text(), QStringLiteral("XXXXX XX0 XXX X1000"));
        QVERIFY(page.field()->inputMask().startsWith(QStringLiteral("XXXXX XXB XXX XBBBB")));
        for (int row = 0; row < 10; ++row) {
            QCOMPARE(flag_box(*page.box, row)->isEnabled(), !kRows[row].extended);
            QCOMPARE(page.box->stickPlace()->connectorColour(row),
                     kRows[row].extended ? QColor(Qt::darkRed) : QColor(Qt::darkGreen));
        }

        log.clear();
        page.box->setExtendedOS(true);
        QCOMPARE(log.names(), (QStringList{"extendedOSv_changed", "changed"}));
        for (int row = 0; row < 10; ++row) {
            QVERIFY(flag_box(*page.box, row)->isEnabled());
            QCOMPARE(flag_box(*page.box, row)->isChecked(), row == 6);
        }
        QCOMPARE(page.text(), QStringLiteral("XXXXX 0X0 000 01000"));
        QVERIFY(page.field()->inputMask().startsWith(QStringLiteral("XXXXX BXB BBB BBBBB")));
    }

    // A refresh clears an extended flag that the record holds without extended status.
    void syncClearsDisallowedFlags()
    {
        AllConf conf;
        conf.data_.extendedOS = false;
        conf.data_.reserved13 = true;
        QWidget widget;
        auto* box = new OSConfInputBox(&conf, &widget);
        conf.data_.rtFail = true;
        box->syncWidgets();
        QVERIFY(!conf.data_.reserved13);
        QVERIFY(conf.data_.rtFail);
        QVERIFY(flag_box(*box, 9)->isChecked());
        QCOMPARE(box->statusWordField()->displayText(), QStringLiteral("XXXXX XX0 XXX X0001"));
    }

    // Digits typed into the field set their flags; an extended position takes nothing
    // without extended status and its "X" comes back.
    void typing_data()
    {
        QTest::addColumn<bool>("extended");
        QTest::addColumn<int>("position");
        QTest::addColumn<int>("row"); // -1: nothing changes
        QTest::addColumn<QString>("shown");
        QTest::newRow("busy") << true << 15 << 6 << "XXXXX 0X0 000 01000";
        QTest::newRow("busy, plain status") << false << 15 << 6 << "XXXXX XX0 XXX X1000";
        QTest::newRow("message error") << true << 6 << 0 << "XXXXX 1X0 000 00000";
        QTest::newRow("message error, plain status") << false << 6 << -1 << "XXXXX XX0 XXX X0000";
        QTest::newRow("reserved 13, plain status") << false << 11 << -1 << "XXXXX XX0 XXX X0000";
        QTest::newRow("terminal fault") << true << 18 << 9 << "XXXXX 0X0 000 00001";
        QTest::newRow("service request") << false << 8 << 1 << "XXXXX XX1 XXX X0000";
    }

    void typing()
    {
        QFETCH(bool, extended);
        QFETCH(int, position);
        QFETCH(int, row);
        QFETCH(QString, shown);
        Page page(extended);
        const AllConfData before = page.conf.data_;
        fixture::SignalLog log(&page.conf);
        type_at(page.field(), position, QStringLiteral("1"));
        QCOMPARE(page.text(), shown);
        if (row < 0) {
            QVERIFY(page.conf.data_ == before);
            QCOMPARE(log.names(), QStringList());
        } else {
            QVERIFY(page.conf.data_.*kRows[row].field);
            QVERIFY(flag_box(*page.box, row)->isChecked());
            QCOMPARE(log.names(), (QStringList{QLatin1String(kRows[row].signal), QStringLiteral("changed")}));
        }
    }

    // A digit erased in the field reads as 0 at its own place: the digits after it keep
    // their flags (the field's plain text would close the gap and shift them).
    void erasedDigit()
    {
        Page page(true);
        for (int row : {6, 7, 9}) // АЗ, НА, НОУ
            flag_box(*page.box, row)->click();
        QCOMPARE(page.text(), QStringLiteral("XXXXX 0X0 000 01101"));
        page.field()->setFocus();
        page.field()->setCursorPosition(16);
        QTest::keyClick(page.field(), Qt::Key_Backspace); // erases the busy digit at 15
        QVERIFY(!page.conf.data_.busy);
        QVERIFY(page.conf.data_.subsystemFail);
        QVERIFY(!page.conf.data_.busControlAccepted);
        QVERIFY(page.conf.data_.rtFail);
        QCOMPARE(page.text(), QStringLiteral("XXXXX 0X0 000 00101"));
    }

    // The cursor stays on flag digits.
    void cursor_data()
    {
        QTest::addColumn<bool>("extended");
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        QTest::addColumn<int>("ends");
        QTest::newRow("right onto the blank") << true << 4 << 5 << 6;
        QTest::newRow("right onto the blank, plain") << false << 4 << 5 << 8;
        QTest::newRow("left from the first plain digit") << false << 8 << 7 << 8;
        QTest::newRow("left onto X") << true << 8 << 7 << 6;
        QTest::newRow("over a blank") << true << 12 << 13 << 14;
        QTest::newRow("over masked digits") << false << 8 << 9 << 15;
        QTest::newRow("onto a digit") << true << 15 << 16 << 16;
        QTest::newRow("behind the last character") << true << 15 << 19 << 15;
        QTest::newRow("from behind the last character") << true << 19 << 3 << 3;
    }

    void cursor()
    {
        QFETCH(bool, extended);
        QFETCH(int, from);
        QFETCH(int, to);
        QFETCH(int, ends);
        Page page(extended);
        {
            const QSignalBlocker quiet(page.field());
            page.field()->setCursorPosition(from);
        }
        page.field()->setCursorPosition(to);
        QCOMPARE(page.field()->cursorPosition(), ends);
    }

    void widgetAt()
    {
        Page page(true);
        QCOMPARE(page.box->widgetAt(0), static_cast<QWidget*>(page.field()));
        QCOMPARE(qobject_cast<QCheckBox*>(page.box->widgetAt(1))->text(), QStringLiteral("Расширенное ОС"));
        for (int row = 0; row < 10; ++row)
            QCOMPARE(flag_box(*page.box, row)->text(), QString::fromUtf8(kRows[row].text));
        QVERIFY(!page.box->widgetAt(12));
        QVERIFY(!page.box->widgetAt(-1));
    }

    // The connectors rise from the digits in text order and turn right into the middle
    // of their boxes, top box for the leftmost digit, so they never cross; the drawing
    // shows the colour of each box's state.
    void connectors()
    {
        Page page(false);
        // The whole word is in view (a scrolled text would move the digits off their
        // connectors): with the cursor behind it, its first character is still inside.
        page.field()->setCursorPosition(19);
        const int cursorX = page.field()->inputMethodQuery(Qt::ImCursorRectangle).toRect().center().x();
        QVERIFY(cursorX <= page.field()->width());
        QVERIFY(cursorX - page.field()->fontMetrics().horizontalAdvance(page.text()) >= 0);

        StickPlace* sticks = page.box->stickPlace();
        const QFontMetrics metrics(page.field()->font());
        const QPoint fieldCorner = sticks->mapFromGlobal(page.field()->mapToGlobal(QPoint(0, 0)));
        double lastX = -1e9, lastY = -1e9;
        for (int row = 0; row < 10; ++row) {
            const QPainterPath path = sticks->connector(row);
            QCOMPARE(path.elementCount(), 3);
            const QCheckBox* check = flag_box(*page.box, row);
            const QPoint boxMiddle = sticks->mapFromGlobal(check->mapToGlobal(QPoint(0, check->height() / 2)));
            QCOMPARE(QPointF(path.elementAt(2)), QPointF(boxMiddle));
            QCOMPARE(path.elementAt(0).y, double(fieldCorner.y()));
            QCOMPARE(path.elementAt(0).x, path.elementAt(1).x);
            // The column lies over the flag's digit.
            const double digitLeft = fieldCorner.x() + kRows[row].position * metrics.horizontalAdvance(QLatin1Char('A'));
            QVERIFY(path.elementAt(0).x > digitLeft);
            QVERIFY(path.elementAt(0).x < digitLeft + metrics.horizontalAdvance(QLatin1Char('A')) + 3);
            QVERIFY(path.elementAt(0).x > lastX);
            QVERIFY(path.elementAt(1).y > lastY);
            lastX = path.elementAt(0).x;
            lastY = path.elementAt(1).y;
        }

        const QImage image = sticks->grab().toImage();
        int sampled = 0;
        for (int row = 0; row < 10; ++row) {
            const QPainterPath path = sticks->connector(row);
            const QPoint onLine((path.elementAt(1).x + sticks->width()) / 2, path.elementAt(1).y);
            if (onLine.x() >= image.width() || onLine.y() >= image.height())
                continue;
            const QColor seen = image.pixelColor(onLine);
            ++sampled;
            if (kRows[row].extended)
                QVERIFY2(seen.red() > seen.green() + 30, qPrintable(QStringLiteral("row %1").arg(row)));
            else
                QVERIFY2(seen.green() > seen.red() + 30, qPrintable(QStringLiteral("row %1").arg(row)));
        }
        QCOMPARE(sampled, 10); // every turn lies inside the drawing
    }
};

TAVRIN_TEST_MAIN(TestOsConfInputBox)
#include "tst_os_conf_input_box.moc"
