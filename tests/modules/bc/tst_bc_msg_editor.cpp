#include "modules/bc/bcmsge.h"
#include "shared/gui/hex_editor.h"
#include "tests/support/overrides.h"
#include "tests/support/test_main.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFontMetricsF>
#include <QFrame>
#include <QLineEdit>
#include <QMenu>
#include <QSignalSpy>
#include <QToolButton>

#include <algorithm>
#include <vector>

using bc::MsgWords;

namespace {

using Words = std::vector<quint16>; // cmd, cmd2, data...

std::unique_ptr<MsgWords> record(const Words& words)
{
    auto result = MsgWords::from_words(words.at(0), words.at(1));
    for (int i = 0; i < result->data_count() && i + 2 < int(words.size()); ++i)
        result->data()[i] = words[std::size_t(i) + 2];
    return result;
}

Words words_of(const MsgWords& words)
{
    Words result{words.cmd(), words.cmd2()};
    for (int i = 0; i < words.data_count(); ++i)
        result.push_back(words.data()[i]);
    return result;
}

QString hex(const Words& words)
{
    QStringList out;
    for (quint16 word : words)
        out << QStringLiteral("%1").arg(word, 4, 16, QLatin1Char('0'));
    return out.join(QLatin1Char(' '));
}

// Sets the application's font for one test.
struct ScopedAppFont {
    explicit ScopedAppFont(const QFont& font) { QApplication::setFont(font); }
    ~ScopedAppFont() { QApplication::setFont(saved); }
    const QFont saved = QApplication::font();
};

struct Editor {
    Editor() : editor(nullptr, 0), changed(&editor, &BcMsgEditor::editeeChanged) { editor.show(); }

    template <class T = QLineEdit>
    T* child(const char* name)
    {
        T* widget = editor.findChild<T*>(QLatin1String(name));
        if (!widget)
            qFatal("no %s", name);
        return widget;
    }
    // The user types into a field and leaves it.
    void type(const char* field, const QString& text)
    {
        QLineEdit* edit = child(field);
        edit->setText(text);
        emit edit->editingFinished();
    }
    void load(const Words& words)
    {
        editor.setEditee(*record(words));
        changed.clear();
    }
    Words built() const { return words_of(*editor.editee()); }

    BcMsgEditor editor;
    QSignalSpy changed;
};

} // namespace

// Words in a table's column: declared before their first use, which an optimised build
// instantiates early.
Q_DECLARE_METATYPE(Words)

class TestBcMsgEditor : public QObject {
    Q_OBJECT

private slots:
    void clamps_data()
    {
        QTest::addColumn<bool>("disabled");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<int>("first"); // command word built
        // Loaded: BcToRt to terminal 1, subaddress 2, two words (0x0842).
        QTest::newRow("address 45, broadcast allowed") << false << "rxRt" << "45" << "30" << 0xF042;
        QTest::newRow("address 45, broadcast disabled") << true << "rxRt" << "45" << "31" << 0xF842;
        QTest::newRow("address not a number") << false << "rxRt" << "" << "00" << 0x0042;
        QTest::newRow("subaddress 0") << false << "rxSa" << "0" << "01" << 0x0822;
        QTest::newRow("subaddress 35") << false << "rxSa" << "35" << "30" << 0x0BC2;
        QTest::newRow("count 0") << false << "wc_cnt2" << "0" << "01" << 0x0841;
        QTest::newRow("count 40") << false << "wc_cnt2" << "40" << "32" << 0x0840;
    }
    void clamps()
    {
        QFETCH(bool, disabled);
        QFETCH(QString, field);
        QFETCH(QString, typed);
        Editor e;
        e.editor.setBroadcastDisabled(disabled);
        e.load({0x0842, 0, 7, 8}); // count 2 first, so "count 0" is a change
        e.type(field.toLatin1().constData(), typed);
        QTEST(e.child(field.toLatin1().constData())->text(), "shown");
        const Words built = e.built();
        QFETCH(int, first);
        if (field == QLatin1String("wc_cnt2")) {
            QCOMPARE(e.child("wc_code2")->text(), (first & 0x1F) == 0 ? QStringLiteral("00") : QStringLiteral("01"));
            QCOMPARE(int(built.size()), 2 + ((first & 0x1F) ? (first & 0x1F) : 32));
            QCOMPARE(built[2], quint16(7)); // words kept across the count change
        }
        QCOMPARE(hex({built[0]}), hex({quint16(first)}));
        QCOMPARE(e.changed.count(), 1);
        // The same value again changes nothing.
        e.type(field.toLatin1().constData(), e.child(field.toLatin1().constData())->text());
        QCOMPARE(e.changed.count(), 1);
    }

    void roundTrip_data()
    {
        QTest::addColumn<bool>("disabled");
        QTest::addColumn<Words>("words");
        QTest::newRow("BC->RT with words") << false << Words{0x0843, 0, 0x1234, 0x00AB, 0xFFFF};
        QTest::newRow("BC->RT 32 words") << false << Words{0x2860, 0, 1, 2, 3, 4, 5};
        QTest::newRow("BC->RT broadcast") << false << Words{0xF843, 0, 9, 8, 7};
        QTest::newRow("BC->RT to 31, broadcast disabled") << true << Words{0xF843, 0, 9, 8, 7};
        QTest::newRow("RT->BC") << false << Words{0x2C85, 0};
        QTest::newRow("RT->BC from 31") << false << Words{0xFC85, 0};
        QTest::newRow("RT->RT") << false << Words{0x2843, 0x1C83};
        QTest::newRow("RT->RT from 31") << false << Words{0x2843, 0xFC83};
        QTest::newRow("RT->RT broadcast receive") << false << Words{0xF843, 0x1C83};
        QTest::newRow("RT->RT same terminals") << false << Words{0x2843, 0x2C83};
        QTest::newRow("mode 17 with its word") << false << Words{0x1011, 0, 0xBEEF};
        QTest::newRow("mode 17 at subaddress 31") << false << Words{0x13F1, 0, 0x0005};
        QTest::newRow("mode 2") << false << Words{0x1402, 0};
        QTest::newRow("broadcast mode 1") << false << Words{0xF401, 0};
        QTest::newRow("broadcast of a code that may not be") << false << Words{0xFC02, 0};
        QTest::newRow("mode 1 to 31, broadcast disabled") << true << Words{0xF401, 0};
        QTest::newRow("unknown mode 9") << false << Words{0x1409, 0};
        QTest::newRow("unknown mode 25 with a word") << false << Words{0x1019, 0, 0x4321};
        QTest::newRow("mode 17 sent with T/R 1") << false << Words{0x1411, 0};
    }
    // Loading never changes a message: editee() gives it back, and nothing is announced.
    void roundTrip()
    {
        QFETCH(bool, disabled);
        QFETCH(Words, words);
        Editor e;
        e.editor.setBroadcastDisabled(disabled);
        e.load({0x3FE1, 0x4C41}); // values of an earlier message linger in the editor
        e.load({0x1012, 0, 0x7777});
        e.editor.setEditee(*record(words));
        QCOMPARE(e.changed.count(), 0);
        QCOMPARE(hex(e.built()), hex(words_of(*record(words))));
    }

    void broadcastReceive()
    {
        Editor e;
        QCheckBox* box = e.child<QCheckBox>("rxRt_bcast");
        e.load({0xF843, 0, 1, 2, 3});
        QVERIFY(box->isChecked());
        QCOMPARE(e.child("rxRt")->text(), QStringLiteral("31"));
        QVERIFY(!e.child("rxRt")->isEnabled());
        box->click();
        QCOMPARE(e.child("rxRt")->text(), QStringLiteral("00"));
        QCOMPARE(e.built()[0] >> 11, 0);
        QCOMPARE(e.changed.count(), 1);

        // Forbidding broadcast turns the broadcast message into one to terminal 31, and back.
        box->click();
        e.changed.clear();
        e.editor.setBroadcastDisabled(true);
        QVERIFY(!box->isChecked());
        QVERIFY(!box->isEnabled());
        QCOMPARE(e.child("rxRt")->text(), QStringLiteral("31"));
        QCOMPARE(e.built()[0] >> 11, 31);
        e.type("rxRt", QStringLiteral("31")); // 31 is an ordinary address now
        QCOMPARE(e.child("rxRt")->text(), QStringLiteral("31"));
        e.editor.setBroadcastDisabled(false);
        QVERIFY(box->isChecked());
        QCOMPARE(e.built()[0] >> 11, 31);
        QCOMPARE(e.changed.count(), 2);

        // Loaded while broadcast is disabled: 31 shown unchecked.
        e.editor.setBroadcastDisabled(true);
        e.load({0xF843, 0, 1, 2, 3});
        QVERIFY(!box->isChecked());
        QCOMPARE(e.child("rxRt")->text(), QStringLiteral("31"));
        QVERIFY(e.child("rxRt")->isEnabled());
    }

    void distinctTerminals_data()
    {
        QTest::addColumn<Words>("words");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("rx");
        QTest::addColumn<QString>("tx");
        QTest::addColumn<int>("signals");
        // receive 5 (0x2843), transmit 3 (0x1C83)
        QTest::newRow("transmitter typed equal") << Words{0x2843, 0x1C83} << "txRt" << "5" << "06" << "05" << 2;
        QTest::newRow("receiver typed equal") << Words{0x2843, 0xEC83} << "rxRt" << "29" << "29" << "00" << 2;
        QTest::newRow("30 gives 1") << Words{0x2843, 0xF483} << "rxRt" << "30" << "30" << "01" << 2;
        QTest::newRow("no clash") << Words{0x2843, 0x1C83} << "txRt" << "7" << "05" << "07" << 1;
    }
    void distinctTerminals()
    {
        QFETCH(Words, words);
        QFETCH(QString, field);
        QFETCH(QString, typed);
        Editor e;
        e.load(words);
        e.type(field.toLatin1().constData(), typed);
        QTEST(e.child("rxRt")->text(), "rx");
        QTEST(e.child("txRt")->text(), "tx");
        QTEST(int(e.changed.count()), "signals");
        const Words built = e.built();
        QCOMPARE(QStringLiteral("%1").arg(built[0] >> 11, 2, 10, QLatin1Char('0')), e.child("rxRt")->text());
        QCOMPARE(QStringLiteral("%1").arg(built[1] >> 11, 2, 10, QLatin1Char('0')), e.child("txRt")->text());
    }

    void pads_data()
    {
        QTest::addColumn<Words>("words");
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("answer");
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("first"); // built; -1: unchanged
        QTest::newRow("address cancelled") << Words{0x0821, 0, 0} << "rxRt_b" << -1 << 0 << -1;
        QTest::newRow("address picked") << Words{0x0821, 0, 0} << "rxRt_b" << 12 << 0 << 0x6021;
        QTest::newRow("subaddress cancelled") << Words{0x0821, 0, 0} << "rxSa_b" << -1 << 1 << -1;
        QTest::newRow("subaddress picked") << Words{0x0821, 0, 0} << "rxSa_b" << 30 << 1 << 0x0BC1;
        QTest::newRow("count cancelled") << Words{0x0821, 0, 0} << "wc_btn" << -1 << 5 << -1;
        QTest::newRow("count picked 32") << Words{0x0821, 0, 0} << "wc_btn" << 32 << 5 << 0x0820;
        QTest::newRow("sender cancelled") << Words{0x2C85, 0} << "txRt_b" << -1 << 0 << -1;
        QTest::newRow("sender subaddress cancelled") << Words{0x2C85, 0} << "txSa_b" << -1 << 1 << -1;
        QTest::newRow("mode command terminal cancelled") << Words{0x1402, 0} << "srvRt_b" << -1 << 0 << -1;
        QTest::newRow("mode command terminal picked") << Words{0x1402, 0} << "srvRt_b" << 3 << 0 << 0x1C02;
    }
    // A cancelled pad (-1) changes nothing and announces nothing.
    void pads()
    {
        QFETCH(Words, words);
        QFETCH(QString, button);
        QFETCH(int, answer);
        QFETCH(int, first);
        Editor e;
        e.load(words);
        int askedMode = -1;
        fixture::ScopedNumberAsker asker([&](const QPoint&, int mode, int) {
            askedMode = mode;
            return answer;
        });
        e.child<QToolButton>(button.toLatin1().constData())->click();
        QTEST(askedMode, "mode");
        if (first < 0) {
            QCOMPARE(e.changed.count(), 0);
            QCOMPARE(hex(e.built()), hex(words));
        } else {
            QCOMPARE(e.changed.count(), 1);
            QCOMPARE(hex({e.built()[0]}), hex({quint16(first)}));
        }
    }

    // Checking the service box with a code that may not be broadcast picks the first that may;
    // the menu then offers only such codes.
    void broadcastModeCode()
    {
        Editor e;
        e.load({0x1402, 0}); // terminal 2, "transmit status word"
        e.child<QCheckBox>("srvRt_bcast")->click();
        const Words built = e.built();
        QCOMPARE(built[0] >> 11, 31);
        QCOMPARE(built[0] & 0x1F, 1); // synchronise: the first that may be broadcast
        QCOMPARE(e.changed.count(), 1);

        QList<bool> enabled;
        fixture::ScopedMenuRunner menu([&](QMenu& m, const QPoint&) {
            for (QAction* action : m.actions())
                enabled << action->isEnabled();
            return static_cast<QAction*>(nullptr);
        });
        e.child<QToolButton>("srvCmd_b")->click();
        QCOMPARE(enabled.size(), 15);
        QVERIFY(!enabled.at(0)); // code 0
        QVERIFY(enabled.at(1));  // code 1
        QVERIFY(!enabled.at(2)); // code 2
        QCOMPARE(e.changed.count(), 1);
    }

    // Mode code 17 carries the data word of srvDw; code 16 none, and its row is hidden.
    void modeCodeDataWord()
    {
        Editor e;
        e.load({0x1011, 0, 0x0005});
        QVERIFY(e.child<QFrame>("srvDwFrame")->isVisible());
        QCOMPARE(e.child("srvDw")->text(), QStringLiteral("0005"));
        e.type("srvDw", QStringLiteral("ABCD"));
        QCOMPARE(e.child("srvDw")->text(), QStringLiteral("abcd"));
        QCOMPARE(hex(e.built()), hex({0x1011, 0, 0xABCD}));

        int pick = 9; // row of code 16
        fixture::ScopedMenuRunner menu([&](QMenu& m, const QPoint&) { return m.actions().at(pick); });
        e.child<QToolButton>("srvCmd_b")->click();
        QVERIFY(!e.child<QFrame>("srvDwFrame")->isVisible());
        QCOMPARE(hex(e.built()), hex({0x1410, 0}));
    }

    // A digit deleted in the middle of the mode code's data word reads as 0 in its place:
    // leaving the field with Tab or Return stores that word and shows it whole.
    void modeCodeDataWordWithAGap_data()
    {
        QTest::addColumn<int>("leave");
        QTest::newRow("Tab") << int(Qt::Key_Tab);
        QTest::newRow("Return") << int(Qt::Key_Return);
    }
    void modeCodeDataWordWithAGap()
    {
        QFETCH(int, leave);
        Editor e;
        e.load({0x1011, 0, 0x1234});
        QApplication::setActiveWindow(&e.editor);
        QVERIFY(QTest::qWaitForWindowActive(&e.editor));
        QLineEdit* field = e.child("srvDw");
        field->setFocus();
        QVERIFY(field->hasFocus());
        field->setCursorPosition(1);
        QTest::keyClick(field, Qt::Key_Delete);
        QCOMPARE(field->displayText(), QStringLiteral("1_34"));
        QTest::keyClick(field, Qt::Key(leave));
        QCOMPARE(field->displayText(), QStringLiteral("1034"));
        QCOMPARE(hex(e.built()), hex({0x1011, 0, 0x1034}));
        QCOMPARE(e.changed.count(), 1);
    }

    // A BC->RT message turned into a mode command before any code was chosen: the first row,
    // at the default mode subaddress.
    void switchToModeCommand()
    {
        Editor e;
        e.editor.setDefaultModeSa(0);
        e.load({0x0821, 0, 0});
        QCOMPARE(e.child<QComboBox>("srvModeSelect")->currentText(), QStringLiteral("00"));
        fixture::ScopedMenuRunner menu([](QMenu& m, const QPoint&) { return m.actions().at(3); });
        e.child<QToolButton>("changeMsgFormatBtn")->click();
        QCOMPARE(e.editor.kind(), bc::ModeCommand);
        QCOMPARE(e.changed.count(), 1);
        QCOMPARE(hex(e.built()), hex({0x0C00, 0})); // terminal 1, code 0 ("dynamic bus control"), T/R 1
    }

    void framePositions_data()
    {
        QTest::addColumn<Words>("words");
        QTest::addColumn<QList<int>>("ys"); // rxTitle, rx, txTitle, tx, srv, wc, word editor; -1 hidden
        QTest::newRow("BC->RT") << Words{0x0821, 0, 0} << QList<int>{-1, 21, -1, -1, -1, 62, 82};
        QTest::newRow("RT->BC") << Words{0x0C21, 0} << QList<int>{-1, -1, -1, 21, -1, 62, -1};
        QTest::newRow("RT->RT") << Words{0x0821, 0x1C21} << QList<int>{21, 41, 82, 102, -1, 143, -1};
        QTest::newRow("mode command") << Words{0x0C02, 0} << QList<int>{-1, -1, -1, -1, 21, -1, -1};
    }
    void framePositions()
    {
        QFETCH(Words, words);
        QFETCH(QList<int>, ys);
        Editor e;
        e.load(words);
        const char* names[] = {"rxTitleFrame", "rxFrame", "txTitleFrame", "txFrame", "srvFrame", "wcFrame", "hexed"};
        for (int i = 0; i < 7; ++i) {
            QWidget* widget = e.child<QWidget>(names[i]);
            QCOMPARE(widget->isVisible() ? widget->y() : -1, ys[i]);
        }
    }

    // The two-digit fields are narrow: both digits must fit in the width the line edit gives
    // its text (its contents less its text margins and the 2 pixels Qt keeps on either side,
    // with a pixel for the cursor), or the text scrolls and the first digit is cut off. The
    // desktop's usual font is kept; a larger one is made smaller in these fields only.
    void twoDigitFieldsShowBothDigits_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<int>("points"); // the application's font
        QTest::addColumn<bool>("fontKept");
        for (const char* name : {"rxRt", "rxSa", "txRt", "txSa", "srvRt", "wc_cnt2", "wc_code2"}) {
            QTest::addRow("%s 9 pt", name) << QString::fromLatin1(name) << 9 << true;
            QTest::addRow("%s 16 pt", name) << QString::fromLatin1(name) << 16 << false;
        }
    }
    void twoDigitFieldsShowBothDigits()
    {
        QFETCH(QString, field);
        QFETCH(int, points);
        QFETCH(bool, fontKept);
        const ScopedAppFont appFont(QFont(QStringLiteral("Sans Serif"), points));
        Editor e;
        const QLineEdit* edit = e.child(field.toLatin1().constData());
        const QFontMetricsF metrics(edit->font());
        qreal widest = 0;
        for (char digit = '0'; digit <= '9'; ++digit)
            widest = std::max(widest, metrics.horizontalAdvance(QString(2, QLatin1Char(digit))));
        const QMargins margins = edit->textMargins();
        const int room = edit->contentsRect().width() - margins.left() - margins.right() - 2 * 2;
        QVERIFY2(qRound(widest) + 1 <= room,
                 qPrintable(QStringLiteral("%1 px of digits, %2 px of room").arg(widest).arg(room)));
        QCOMPARE(edit->font() == QApplication::font(), fontKept);
    }

    // The word editor edits the words in place; the end of its editing is one change.
    void dataWords()
    {
        Editor e;
        e.load({0x0822, 0, 0x1111, 0x2222});
        HexEditor* hexed = e.editor.wordEditor();
        QCOMPARE(hexed->wordCount(), 2u);
        hexed->setFocus();
        QTest::keyClicks(hexed, QStringLiteral("a"));
        QVERIFY(hexed->isModified());
        QVERIFY(e.child<QWidget>("apply")->isEnabled());
        QTest::keyClick(hexed, Qt::Key_Return);
        QCOMPARE(e.changed.count(), 1);
        QVERIFY(!e.child<QWidget>("apply")->isEnabled());
        QCOMPARE(hex(e.built()), hex({0x0822, 0, 0xA111, 0x2222}));
    }
};

TAVRIN_TEST_MAIN(TestBcMsgEditor)
#include "tst_bc_msg_editor.moc"
