// The terminal options box: what a click, a combo choice, a set slot and a refresh write
// into the options record, and what the controller announces.

#include "modules/rt/config/rt_config.h"
#include "modules/rt/gui/boxes/cmd_stack_size_input_box.h"
#include "modules/rt/gui/boxes/rt_conf_input_box.h"
#include "tests/modules/rt/gui/boxes/signal_log.h"
#include "tests/support/test_main.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QSignalSpy>

namespace {

using Field = bool RTConfData::*;

// The option fields, in the order of the box's check boxes.
const Field kOptionFields[RTConfInputBox::kOptionCount] = {
    &RTConfData::rewriteErrorData,     &RTConfData::resetTimeStamp,
    &RTConfData::setTimestamp,         &RTConfData::resetServiceRequest,
    &RTConfData::unknownCommandsExtensions, &RTConfData::ignoreRcvWhenBusy,
    &RTConfData::ignoreRcvForForbidden, &RTConfData::selftestInReplyWord,
    &RTConfData::notTransmitBITWordIfBusy, &RTConfData::notTransmitDataWordIfBusy,
    &RTConfData::separateBcBuffers,    &RTConfData::externalBitWord,
};

QVector<bool> options_of(const RTConfData& data)
{
    QVector<bool> values;
    for (Field field : kOptionFields)
        values << data.*field;
    return values;
}

QVector<bool> boxes_of(const RTConfInputBox& box)
{
    QVector<bool> values;
    for (int row = 0; row < RTConfInputBox::kOptionCount; ++row)
        values << box.optionBox(row)->isChecked();
    return values;
}

// A record with some options on, so that clicks both set and clear.
void mix_options(RTConfData& data)
{
    for (int row = 0; row < RTConfInputBox::kOptionCount; ++row)
        data.*kOptionFields[row] = row % 3 == 0;
}

} // namespace

class TestRtConfInputBox : public QObject {
    Q_OBJECT

private slots:
    void optionClick_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("signal");
        const struct {
            const char* text;
            const char* signal;
        } rows[] = {
            {"Перезаписывать ошибочные данные", "rewriteErrorData__changed"},
            {"Сбрасывать метку времени при синхронизации", "resetTimeStamp__changed"},
            {"Устанавливать метку времени при синхронизации", "setTimestamp__changed"},
            {"Сбрасывать запрос обслуживания", "resetServiceRequest__changed"},
            {"Считать неизвестные команды расширениями", "unknownCommandsExtensions__changed"},
            {"Игнорировать принятые данные, когда занят", "ignoreRcvWhenBusy__changed"},
            {"Игнорировать принятые данные для незаконных КС", "ignoreRcvForForbidden__changed"},
            {"Самотестирование, отражать в ОС", "selftestInReplyWord__changed"},
            {"Не передавать слово ВСК если занят", "notTransmitVSKIfBusy__changed"},
            {"Передавать слово данных КУ если занят", "notTransmitDWIfBusy__changed"},
            {"Отдельные буфера для групповых сообщений", "separateBcBuffers__changed"},
            {"Внешнее слово ВСК", "externalBitWord__changed"},
        };
        for (int row = 0; row < RTConfInputBox::kOptionCount; ++row)
            QTest::addRow("%d", row + 1) << row << QString::fromUtf8(rows[row].text)
                                         << QString::fromLatin1(rows[row].signal);
    }

    // A click changes its own field only (row 10 "Передавать слово данных КУ если занят"
    // stores its state as it stands in notTransmitDataWordIfBusy), and the controller
    // announces the field, then changed(); a second click puts the value back.
    void optionClick()
    {
        QFETCH(int, row);
        QFETCH(QString, text);
        QFETCH(QString, signal);
        RTConf conf;
        mix_options(conf.Data);
        RTConfInputBox box(&conf);
        QCheckBox* check = box.optionBox(row);
        QCOMPARE(check->text(), text);
        const QVector<bool> before = options_of(conf.Data);
        QCOMPARE(boxes_of(box), before);

        for (int click = 0; click < 2; ++click) {
            fixture::SignalLog log(&conf);
            const QByteArray signature = "2" + signal.toLatin1() + "(bool)"; // as SIGNAL() writes it
            QSignalSpy values(&conf, signature.constData());
            const bool wanted = !check->isChecked();
            check->click();
            QVector<bool> expected = before;
            expected[row] = click == 0 ? !before[row] : before[row];
            QCOMPARE(options_of(conf.Data), expected);
            QCOMPARE(conf.Data.*kOptionFields[row], wanted);
            QCOMPARE(log.names(), (QStringList{signal, QStringLiteral("changed")}));
            QCOMPARE(values.size(), 1);
            QCOMPARE(values.at(0).at(0).toBool(), wanted);
        }
    }

    // The box's set slots are for code: they store the value (announced only when it
    // differs) and show it; the same value again announces nothing.
    void setSlots_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<QByteArray>("slot");
        const char* slots_[] = {"setRewriteErrorData",  "setResetTimeStamp",       "setSetTimestamp",
                                "setResetServiceRequest", "setUnknownCommandsExtensions", "setIgnoreRcvWhenBusy",
                                "setIgnoreRcvForForbidden", "setSelftestInReplyWord", "setNotTransmitVSKIfBusy",
                                "setNotTransmitDWIfBusy", "setSeparateBcBuffers",    "setExternalBitWord"};
        for (int row = 0; row < RTConfInputBox::kOptionCount; ++row)
            QTest::addRow("%s", slots_[row]) << row << QByteArray(slots_[row]);
    }

    void setSlots()
    {
        QFETCH(int, row);
        QFETCH(QByteArray, slot);
        RTConf conf;
        RTConfInputBox box(&conf);
        for (bool value : {true, false}) {
            fixture::SignalLog log(&conf);
            QVERIFY(QMetaObject::invokeMethod(&box, slot.constData(), Q_ARG(bool, value)));
            QCOMPARE(conf.Data.*kOptionFields[row], value);
            QCOMPARE(box.optionBox(row)->isChecked(), value);
            QCOMPARE(log.names().size(), 2);
            QCOMPARE(log.names().last(), QStringLiteral("changed"));

            log.clear();
            QVERIFY(QMetaObject::invokeMethod(&box, slot.constData(), Q_ARG(bool, value)));
            QCOMPARE(log.names(), QStringList());
            QCOMPARE(box.optionBox(row)->isChecked(), value);
        }
    }

    // A choice in the combo box stores the code of its index.
    void stackSizeChoice_data()
    {
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("index");
        QTest::addColumn<int>("code");
        QTest::newRow("256 messages") << 0x0000 << 2 << 0x4000;
        QTest::newRow("64 messages") << 0x6000 << 0 << 0x0000;
        QTest::newRow("128 messages") << 0x0000 << 1 << 0x2000;
        QTest::newRow("512 messages") << 0x2000 << 3 << 0x6000;
    }

    void stackSizeChoice()
    {
        QFETCH(int, start);
        QFETCH(int, index);
        QFETCH(int, code);
        RTConf conf;
        conf.Data.cmdStackSize = start;
        RTConfInputBox box(&conf);
        QComboBox* combo = box.cmdStackSizeBox()->comboBox();
        QCOMPARE(combo->currentIndex(), CmdStackSizeInputBox::indexOfCode(start));
        fixture::SignalLog log(&conf);
        combo->setCurrentIndex(index);
        QCOMPARE(conf.Data.cmdStackSize, code);
        QCOMPARE(log.names(), (QStringList{"cmdStackSizev_changed", "changed"}));
    }

    // The four items, and what the box shows for a code.
    void stackSizeItems()
    {
        RTConf conf;
        conf.Data.cmdStackSize = 0x4000;
        fixture::SignalLog log(&conf);
        RTConfInputBox box(&conf);
        QComboBox* combo = box.cmdStackSizeBox()->comboBox();
        QCOMPARE(combo->count(), 4);
        QCOMPARE(combo->itemText(0), QStringLiteral("64 сообщения (256 слов)"));
        QCOMPARE(combo->itemText(1), QStringLiteral("128 сообщений (512 слов)"));
        QCOMPARE(combo->itemText(2), QStringLiteral("256 сообщений (1024 слова)"));
        QCOMPARE(combo->itemText(3), QStringLiteral("512 сообщений (2048 слов)"));
        QCOMPARE(combo->currentIndex(), 2);
        QCOMPARE(log.names(), QStringList()); // building the box writes nothing

        QSignalSpy indexes(box.cmdStackSizeBox(), &CmdStackSizeInputBox::valueChanged);
        box.cmdStackSizeBox()->setValue(0x6000);
        box.cmdStackSizeBox()->setValue(0x1234);
        QCOMPARE(indexes.size(), 2);
        QCOMPARE(indexes.at(0).at(0).toInt(), 3); // the index, not the code
        QCOMPARE(indexes.at(1).at(0).toInt(), 0);
        QCOMPARE(CmdStackSizeInputBox::codeAtIndex(-1), 0x0000);
    }

    // An invalid stored code ends as 0x6000 on the next refresh, whatever index the combo
    // box showed, and is never written as 0x0000 on the way.
    void stackSizeRepair_data()
    {
        QTest::addColumn<int>("shownCode");
        for (int code : {0x0000, 0x2000, 0x4000, 0x6000})
            QTest::addRow("from index %d", CmdStackSizeInputBox::indexOfCode(code)) << code;
    }

    void stackSizeRepair()
    {
        QFETCH(int, shownCode);
        RTConf conf;
        conf.Data.cmdStackSize = shownCode;
        RTConfInputBox box(&conf);
        conf.Data.cmdStackSize = 0x1234; // as read from a damaged file
        QSignalSpy codes(&conf, &RTConfDataController::cmdStackSizev_changed);
        box.syncWidgets();
        QCOMPARE(conf.Data.cmdStackSize, 0x6000);
        QCOMPARE(box.cmdStackSizeBox()->comboBox()->currentIndex(), 3);
        QCOMPARE(codes.size(), 1);
        QCOMPARE(codes.at(0).at(0).toInt(), 0x6000);
    }

    // A refresh shows the record and writes nothing back.
    void syncShowsRecord()
    {
        RTConf conf;
        RTConfInputBox box(&conf);
        mix_options(conf.Data);
        conf.Data.cmdStackSize = 0x2000;
        const RTConfData before = conf.Data;
        fixture::SignalLog log(&conf);
        box.syncWidgets();
        QCOMPARE(boxes_of(box), options_of(before));
        QCOMPARE(box.cmdStackSizeBox()->comboBox()->currentIndex(), 1);
        QCOMPARE(options_of(conf.Data), options_of(before));
        QCOMPARE(conf.Data.cmdStackSize, 0x2000);
        QCOMPARE(log.names(), QStringList());
    }

    // Greying out the broadcast-buffers option touches neither its state nor the record.
    void separateBcBuffersEnabled()
    {
        RTConf conf;
        conf.Data.separateBcBuffers = true;
        RTConfInputBox box(&conf);
        fixture::SignalLog log(&conf);
        box.setSeparateBcBuffersEnabled(false);
        for (int row = 0; row < RTConfInputBox::kOptionCount; ++row)
            QCOMPARE(box.optionBox(row)->isEnabled(), row != 10);
        QVERIFY(box.optionBox(10)->isChecked());
        QVERIFY(conf.Data.separateBcBuffers);
        box.setSeparateBcBuffersEnabled(true);
        QVERIFY(box.optionBox(10)->isEnabled());
        QCOMPARE(log.names(), QStringList());
    }

    void title()
    {
        RTConf conf;
        RTConfInputBox box(&conf);
        QCOMPARE(box.title(), QStringLiteral("Оконечное устройство"));
        QCOMPARE(box.findChild<QLabel*>()->text(), QStringLiteral("Размер стека команд"));
    }
};

TAVRIN_TEST_MAIN(TestRtConfInputBox)
#include "tst_rt_conf_input_box.moc"
