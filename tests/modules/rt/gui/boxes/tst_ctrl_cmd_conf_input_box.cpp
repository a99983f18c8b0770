// The mode-code legality box over a stand-in of the window form's mode-command page:
// legality clicks and set slots, typed and received data words, refreshes and copies.

#include "modules/rt/config/rt_config.h"
#include "modules/rt/gui/boxes/ctrl_cmd_conf_input_box.h"
#include "tests/modules/rt/gui/boxes/signal_log.h"
#include "tests/support/test_main.h"

#include <QCheckBox>
#include <QFocusEvent>
#include <QLineEdit>
#include <QVBoxLayout>

#include <memory>

namespace {

using Flag = bool AllConfData::*;
using Word = uint AllConfData::*;

// The fifteen rows: the record fields of both columns and the controller stem.
struct Row {
    Flag field00;
    Flag field31;
    const char* stem;
};

const Row kRows[15] = {
    {&AllConfData::acceptInterfaceControl, &AllConfData::getInterfaceControl_1_, "getInterfaceControl"},
    {&AllConfData::sync, &AllConfData::sync_1_, "sync"},
    {&AllConfData::transmitdOS, &AllConfData::transmitdOS_1, "sendOS"},
    {&AllConfData::beginBIT, &AllConfData::beginBIT_1, "beginSelfcontrol"},
    {&AllConfData::blockTransmitter, &AllConfData::blockTransmitter_1, "blockTransmitter"},
    {&AllConfData::unblockTransmitter, &AllConfData::unblockTransmitter_1, "unblockTransmitter"},
    {&AllConfData::blockFaultFlag, &AllConfData::blockFaultFlag_1, "blockFaultFlag"},
    {&AllConfData::unblockFaultFlag, &AllConfData::unblockFaultFlag_1, "unblockFaultFlag"},
    {&AllConfData::resetRT, &AllConfData::resetRT_1, "setRTToDefault"},
    {&AllConfData::transmitVectorWord, &AllConfData::transmitVectorWord_1, "sendVectWord"},
    {&AllConfData::syncWithData, &AllConfData::syncWithData_1, "sync2"},
    {&AllConfData::transmitLastCmd, &AllConfData::transmitLastCmd_1, "sendLastCmd"},
    {&AllConfData::transmitBITWord, &AllConfData::transmitBITWord_1, "sendVSK"},
    {&AllConfData::blockTransmitterN, &AllConfData::blockTransmitterN_1, "blockGTransmitter"},
    {&AllConfData::unblockTransmitterN, &AllConfData::unblockTransmitterN_1, "unblockGTransmitter"},
};

// The data-word fields in the order the box takes them, with their record fields and
// controller stems; the first two are editable.
struct WordRow {
    const char* name;
    Word field;
    const char* stem;
};

const WordRow kWords[8] = {
    {"lineEdit_SendVectWord", &AllConfData::TransmitVectorWord_Data, "SendVectWordval"},
    {"lineEdit_SendVSK", &AllConfData::TransmitBITWord_Data, "SendVSKval"},
    {"lineEdit_SyncVal", &AllConfData::Sync_Data, "Syncval"},
    {"lineEdit_BlockGTransmitter", &AllConfData::BlockTransmitter_Data, "BlockGTransmitterval"},
    {"lineEdit_UnblockGTransmitter", &AllConfData::UnblockTransmitter_Data, "UnblockGTransmitterval"},
    {"lineEdit_SyncValBC", &AllConfData::Sync_Data_BC, "SyncvalBC"},
    {"lineEdit_BlockGTransmitterBC", &AllConfData::BlockTransmitter_Data_BC, "BlockGTransmittervalBC"},
    {"lineEdit_UnblockGTransmitterBC", &AllConfData::UnblockTransmitter_Data_BC, "UnblockGTransmittervalBC"},
};

QString capitalised(const char* stem)
{
    QString text = QString::fromLatin1(stem);
    text[0] = text.at(0).toUpper();
    return text;
}

// The widgets of the mode-command page as the window form makes them (object names,
// masks, initial texts, the six received words disabled), and the box bound to them
// through the window's 40-entry array.
struct Page {
    Page()
    {
        auto* column = new QVBoxLayout(&widget);
        QWidget* table[CtrlCmdConfInputBox::kWidgetCount] = {};
        for (int row = 0; row < 15; ++row) {
            table[row] = new QCheckBox(&widget);
            table[row]->setObjectName(QStringLiteral("checkBox_cmd%1").arg(row + 1));
            table[CtrlCmdConfInputBox::kFirst31 + row] = new QCheckBox(&widget);
            table[CtrlCmdConfInputBox::kFirst31 + row]->setObjectName(QStringLiteral("checkBox_cmd%1_1").arg(row + 1));
            column->addWidget(table[row]);
            column->addWidget(table[CtrlCmdConfInputBox::kFirst31 + row]);
        }
        for (int word = 0; word < 8; ++word) {
            auto* field = new QLineEdit(&widget);
            field->setObjectName(QLatin1String(kWords[word].name));
            field->setInputMask(QStringLiteral(">HHHH; "));
            field->setText(QStringLiteral("0000"));
            field->setMaximumSize(32, 18);
            field->setEnabled(word < 2);
            column->addWidget(field);
            table[CtrlCmdConfInputBox::kFirstWord + word] = field;
        }
        box = std::make_unique<CtrlCmdConfInputBox>(&conf, table);
    }

    QCheckBox* check(int row, bool column31) const
    {
        return widget.findChild<QCheckBox*>(QStringLiteral("checkBox_cmd%1%2").arg(row + 1).arg(QLatin1String(column31 ? "_1" : "")));
    }
    QLineEdit* field(int word) const { return widget.findChild<QLineEdit*>(QLatin1String(kWords[word].name)); }

    AllConf conf;
    QWidget widget;
    std::unique_ptr<CtrlCmdConfInputBox> box;
};

QRect cursor_rect(const QLineEdit& field)
{
    return field.inputMethodQuery(Qt::ImCursorRectangle).toRect();
}

// Ends the editing of a field as leaving it does.
void leave(QLineEdit* field)
{
    QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(field, &out);
}

} // namespace

class TestCtrlCmdConfInputBox : public QObject {
    Q_OBJECT

private slots:
    void legality_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<bool>("column31");
        for (bool column31 : {false, true})
            for (int row = 0; row < 15; ++row)
                QTest::addRow("checkBox_cmd%d%s", row + 1, column31 ? "_1" : "") << row << column31;
    }

    // A click stores its own flag, announced by its signal then changed(); the box's set
    // slot does the same for code and checks the box.
    void legality()
    {
        QFETCH(int, row);
        QFETCH(bool, column31);
        Page page;
        page.box->syncWidgets();
        const Flag field = column31 ? kRows[row].field31 : kRows[row].field00;
        const QString signal = QString::fromLatin1(kRows[row].stem) + QLatin1String(column31 ? "_1__changed" : "__changed");
        page.conf.data_.*field = true;
        page.box->syncWidgets();
        QVERIFY(page.check(row, column31)->isChecked());
        AllConfData expected = page.conf.data_;

        fixture::SignalLog log(&page.conf);
        page.check(row, column31)->click(); // unchecks: the command becomes illegal
        expected.*field = false;
        QVERIFY(page.conf.data_ == expected);
        QCOMPARE(log.names(), (QStringList{signal, QStringLiteral("changed")}));

        log.clear();
        const QByteArray slot = "set" + capitalised(kRows[row].stem).toLatin1() + (column31 ? "_1" : "");
        QVERIFY(QMetaObject::invokeMethod(page.box.get(), slot.constData(), Q_ARG(bool, true)));
        expected.*field = true;
        QVERIFY(page.conf.data_ == expected);
        QVERIFY(page.check(row, column31)->isChecked());
        QCOMPARE(log.names(), (QStringList{signal, QStringLiteral("changed")}));
    }

    // A word typed into one of the two editable fields is read as hexadecimal when the
    // field is left or Return is pressed, whether or not it fills the four-digit mask; a
    // digit deleted between others reads as 0 where it stood, and the field then shows the
    // stored word. Leaving it again unchanged stores and announces nothing.
    void typedWord_data()
    {
        QTest::addColumn<int>("word");
        QTest::addColumn<uint>("start");
        QTest::addColumn<int>("cursor"); // -1: all selected and deleted
        QTest::addColumn<int>("key");    // pressed at the cursor before typing, 0 for none
        QTest::addColumn<QString>("keys");
        QTest::addColumn<bool>("byReturn");
        QTest::addColumn<uint>("stored");
        QTest::addColumn<QString>("shown");
        QTest::newRow("1F, vector word") << 0 << 0u << -1 << 0 << "1F" << false << 0x001Fu << "1F";
        QTest::newRow("1f, vector word, Return") << 0 << 0u << -1 << 0 << "1f" << true << 0x001Fu << "1F";
        QTest::newRow("four digits, BIT word") << 1 << 0u << -1 << 0 << "ABCD" << false << 0xABCDu << "ABCD";
        QTest::newRow("short, BIT word, Return") << 1 << 0x1234u << -1 << 0 << "7" << true << 0x0007u << "7";
        QTest::newRow("emptied") << 0 << 0x0010u << -1 << 0 << "" << false << 0u << "0";
        QTest::newRow("second digit deleted") << 0 << 0xABCDu << 1 << int(Qt::Key_Delete) << "" << false << 0xA0CDu << "A0CD";
        QTest::newRow("second digit backspaced, Return") << 1 << 0xABCDu << 2 << int(Qt::Key_Backspace) << "" << true << 0xA0CDu << "A0CD";
        QTest::newRow("first digit deleted") << 0 << 0xABCDu << 0 << int(Qt::Key_Delete) << "" << false << 0x0BCDu << "BCD";
        QTest::newRow("short word, middle digit deleted") << 1 << 0x123u << 1 << int(Qt::Key_Delete) << "" << false << 0x103u << "103";
        QTest::newRow("short word, last digit deleted") << 0 << 0x123u << 2 << int(Qt::Key_Delete) << "" << false << 0x12u << "12";
    }

    void typedWord()
    {
        QFETCH(int, word);
        QFETCH(uint, start);
        QFETCH(int, cursor);
        QFETCH(int, key);
        QFETCH(QString, keys);
        QFETCH(bool, byReturn);
        QFETCH(uint, stored);
        QFETCH(QString, shown);
        Page page;
        page.conf.data_.*kWords[word].field = start;
        page.box->syncWidgets();
        QLineEdit* field = page.field(word);
        if (cursor < 0) {
            field->selectAll();
            QTest::keyClick(field, Qt::Key_Delete);
        } else {
            field->setCursorPosition(cursor);
            QTest::keyClick(field, Qt::Key(key));
        }
        QTest::keyClicks(field, keys);

        fixture::SignalLog log(&page.conf);
        if (byReturn)
            QTest::keyClick(field, Qt::Key_Return);
        else
            leave(field);
        QCOMPARE(page.conf.data_.*kWords[word].field, stored);
        QCOMPARE(field->text(), shown);
        QCOMPARE(log.names(), (QStringList{QString::fromLatin1(kWords[word].stem) + QStringLiteral("_changed"), QStringLiteral("changed")}));

        log.clear();
        leave(field);
        QTest::keyClick(field, Qt::Key_Return);
        QCOMPARE(page.conf.data_.*kWords[word].field, stored);
        QCOMPARE(field->text(), shown);
        QCOMPARE(log.names(), QStringList());
    }

    // A refresh shows every flag and word of the record (words in hexadecimal without
    // leading zeros) and announces nothing; leaving an unedited field keeps its word.
    void syncWidgets_data()
    {
        QTest::addColumn<uint>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("0x0010") << 0x0010u << "10";
        QTest::newRow("0") << 0u << "0";
        QTest::newRow("0x0F00") << 0x0F00u << "F00";
        QTest::newRow("0xABCD") << 0xABCDu << "ABCD";
    }

    void syncWidgets()
    {
        QFETCH(uint, value);
        QFETCH(QString, text);
        Page page;
        for (int row = 0; row < 15; ++row) {
            page.conf.data_.*kRows[row].field00 = row % 2 == 0;
            page.conf.data_.*kRows[row].field31 = row % 3 == 0;
        }
        for (const WordRow& word : kWords)
            page.conf.data_.*word.field = value;
        const AllConfData before = page.conf.data_;

        fixture::SignalLog log(&page.conf);
        page.box->syncWidgets();
        for (int row = 0; row < 15; ++row) {
            QCOMPARE(page.check(row, false)->isChecked(), row % 2 == 0);
            QCOMPARE(page.check(row, true)->isChecked(), row % 3 == 0);
        }
        for (int word = 0; word < 8; ++word)
            QCOMPARE(page.field(word)->text(), text);
        leave(page.field(0));
        leave(page.field(1));
        QVERIFY(page.conf.data_ == before);
        QCOMPARE(log.names(), QStringList());
    }

    // The six received words follow the controller; an equal value changes nothing.
    void receivedWords_data()
    {
        QTest::addColumn<int>("word");
        for (int word = 2; word < 8; ++word)
            QTest::addRow("%s", kWords[word].name) << word;
    }

    void receivedWords()
    {
        QFETCH(int, word);
        Page page;
        const QByteArray setter = QByteArray("set_") + kWords[word].stem;
        QVERIFY(QMetaObject::invokeMethod(&page.conf, setter.constData(), Q_ARG(uint, 0xABCDu)));
        QCOMPARE(page.field(word)->text(), QStringLiteral("ABCD"));
        page.field(word)->setText(QStringLiteral("1"));
        fixture::SignalLog log(&page.conf);
        QVERIFY(QMetaObject::invokeMethod(&page.conf, setter.constData(), Q_ARG(uint, 0xABCDu)));
        QCOMPARE(log.names(), QStringList());
        QCOMPARE(page.field(word)->text(), QStringLiteral("1")); // untouched
        // The words the terminal sends are not followed: the user is typing them.
        QVERIFY(QMetaObject::invokeMethod(&page.conf, "set_SendVectWordval", Q_ARG(uint, 0x55u)));
        QCOMPARE(page.field(0)->text(), QStringLiteral("0000"));
    }

    // The box's word slots store (announced when different) and show the word.
    void wordSlots_data()
    {
        QTest::addColumn<int>("word");
        for (int word = 0; word < 8; ++word)
            QTest::addRow("%s", kWords[word].name) << word;
    }

    void wordSlots()
    {
        QFETCH(int, word);
        Page page;
        page.conf.data_.*kWords[word].field = 0x10;
        const QByteArray slot = "set" + capitalised(kWords[word].stem).toLatin1();
        fixture::SignalLog log(&page.conf);
        QVERIFY(QMetaObject::invokeMethod(page.box.get(), slot.constData(), Q_ARG(uint, 0u)));
        QCOMPARE(page.conf.data_.*kWords[word].field, 0u);
        QCOMPARE(page.field(word)->text(), QStringLiteral("0"));
        QCOMPARE(log.names().first(), QString::fromLatin1(kWords[word].stem) + QStringLiteral("_changed"));
        QCOMPARE(log.names().last(), QStringLiteral("changed"));
    }

    // set() shows another configuration's mode commands and takes them into the own
    // record without a signal; the address and the status flags stay.
    void setFromOther()
    {
        Page page;
        page.conf.data_.rtAddr = 5;
        page.conf.data_.busy = true;
        AllConf other;
        other.data_.blockTransmitter_1 = true;
        other.data_.Sync_Data_BC = 0x77;
        other.data_.TransmitVectorWord_Data = 0xBEEF;
        other.data_.rtAddr = 9;

        fixture::SignalLog log(&page.conf);
        page.box->set(other);
        QCOMPARE(log.names(), QStringList());
        QVERIFY(page.check(4, true)->isChecked());
        QVERIFY(!page.check(4, false)->isChecked());
        QCOMPARE(page.field(5)->text(), QStringLiteral("77"));
        QCOMPARE(page.field(0)->text(), QStringLiteral("BEEF"));
        QVERIFY(page.conf.data_.blockTransmitter_1);
        QCOMPARE(page.conf.data_.Sync_Data_BC, 0x77u);
        QCOMPARE(page.conf.data_.TransmitVectorWord_Data, 0xBEEFu);
        QCOMPARE(page.conf.data_.rtAddr, 5);
        QVERIFY(page.conf.data_.busy);
    }

    // The fields get a fixed font and a fixed width in which four digits fit unscrolled.
    void fieldLook()
    {
        Page page;
        page.box->setSendVectWordval(0xABCD);
        page.widget.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page.widget));
        for (int word = 0; word < 8; ++word) {
            QLineEdit* field = page.field(word);
            QCOMPARE(field->font().family(), QStringLiteral("Courier New"));
            QCOMPARE(field->minimumWidth(), field->maximumWidth());
            QCOMPARE(field->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignLeft);
            field->setText(QStringLiteral("ABCD"));
            field->setCursorPosition(4);
            // With the cursor behind the fourth digit, the first digit is still in view.
            const int cursorX = cursor_rect(*field).center().x();
            QVERIFY(cursorX <= field->width());
            QVERIFY(cursorX - field->fontMetrics().horizontalAdvance(QStringLiteral("ABCD")) >= 0);
        }
    }
};

TAVRIN_TEST_MAIN(TestCtrlCmdConfInputBox)
#include "tst_ctrl_cmd_conf_input_box.moc"
