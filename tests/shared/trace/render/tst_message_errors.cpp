/*
 * Checks how a message's status word clears bits of its error word, and which Russian texts an
 * error word yields. One table feeds effective_errors() with an error word, a status word, a mode
 * and a mask; the other feeds error_texts() and has_error_text() with a mode and an error word. Qt
 * Test runs a test slot once for each row that its _data slot adds. Modes 1, 2 and 4 are the bc,
 * rt and mt of the row names, and one bit can mean different errors in different modes.
 */
#include "shared/trace/render/message_errors.h"
#include "tests/support/test_main.h"

class MessageErrorsTest : public QObject {
    Q_OBJECT

private slots:
    void effectiveErrors_data()
    {
        QTest::addColumn<int>("errors");
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("mask");
        QTest::addColumn<int>("expected");

        // BC: busy clears the word-count error, then format error and error flag when nothing else is left.
        QTest::newRow("bc clean status keeps all") << 0x1404 << 0x0000 << 1 << 0x408 << 0x1404;
        // Status 0x0008 meets mask 0x408, so 0x1404 loses 0x0004; only 0x0400 and the flag 0x1000
        // are then left, and they go too.
        QTest::newRow("bc busy forgives all") << 0x1404 << 0x0008 << 1 << 0x408 << 0x0000;
        QTest::newRow("bc message error forgives all") << 0x1404 << 0x0400 << 1 << 0x408 << 0x0000;
        QTest::newRow("bc other status bits forgive nothing") << 0x1404 << 0x0007 << 1 << 0x408 << 0x1404;
        // The invalid-word bit 0x0001 remains as an error, so only 0x0004 goes, while 0x0400 and
        // 0x1000 both stay.
        QTest::newRow("bc invalid word stays") << 0x1405 << 0x0008 << 1 << 0x408 << 0x1401;
        // With no answer (0x0200) the format error still goes but the flag does not: 0x1604 loses
        // 0x0404 and leaves 0x1200.
        QTest::newRow("bc no answer keeps the flag") << 0x1604 << 0x0008 << 1 << 0x408 << 0x1200;
        QTest::newRow("bc loop-back error keeps the flag") << 0x1504 << 0x0008 << 1 << 0x408 << 0x1100;
        QTest::newRow("bc mask 8 ignores message error") << 0x1404 << 0x0400 << 1 << 0x008 << 0x1404;
        QTest::newRow("bc mask 8 honours busy") << 0x1404 << 0x0008 << 1 << 0x008 << 0x0000;
        // 0x2000 and 0x0010 do not count as errors: they survive, but they do not hold back the
        // flag.
        QTest::newRow("bc bus and good bits survive") << 0x3414 << 0x0008 << 1 << 0x408 << 0x2010;
        // RT clears the word-count error 0x20; 0x5F are the other errors.
        QTest::newRow("rt busy forgives all") << 0x1420 << 0x0008 << 2 << 0x408 << 0x0000;
        QTest::newRow("rt illegal command stays") << 0x1460 << 0x0008 << 2 << 0x408 << 0x1440;
        QTest::newRow("rt loop-back keeps the flag") << 0x1520 << 0x0008 << 2 << 0x408 << 0x1100;
        QTest::newRow("rt bc word-count bit is an rt sync error") << 0x1404 << 0x0008 << 2 << 0x408 << 0x1404;
        // MT: only no answer keeps the error flag.
        QTest::newRow("mt busy forgives all") << 0x1420 << 0x0008 << 4 << 0x408 << 0x0000;
        // For a monitor 0x0100 reports a good transfer, so it does not hold the flag as it does in
        // modes 1 and 2.
        QTest::newRow("mt good bit is not a kept error") << 0x1520 << 0x0008 << 4 << 0x408 << 0x0100;
        QTest::newRow("mt no answer keeps the flag") << 0x1620 << 0x0008 << 4 << 0x408 << 0x1200;
        QTest::newRow("mt invalid word stays") << 0x1428 << 0x0008 << 4 << 0x408 << 0x1408;
        QTest::newRow("other mode unchanged") << 0x1404 << 0x0008 << 0x20 << 0x408 << 0x1404;
    }

    void effectiveErrors()
    {
        QFETCH(int, errors);
        QFETCH(int, status);
        QFETCH(int, mode);
        QFETCH(int, mask);
        QFETCH(int, expected);
        QCOMPARE(int(effective_errors(uint16_t(errors), uint16_t(status), uint16_t(mode), uint16_t(mask))),
                 expected);
    }

    void errorTexts_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("errors");
        QTest::addColumn<QStringList>("texts");

        QTest::newRow("none") << 1 << 0x2010 << QStringList();
        // The texts run from the highest bit to the lowest: 0x1000, 0x0200, 0x0100, 0x0004,
        // 0x0001.
        QTest::newRow("bc in table order")
            << 1 << 0x1305
            << QStringList{"ПРИЗНАК ОШИБКИ", "ИСТЕЧЕНИЕ ВРЕМЕНИ ОЖИДАНИЯ ОС", "ОШИБКА ПРОВЕРОЧНОГО ВОЗВРАТА",
                           "ОШИБКА КОЛИЧЕСТВА СЛОВ", "НЕДОСТОВЕРНОЕ СЛОВО"};
        QTest::newRow("bc address") << 1 << 0x0008 << QStringList{"НЕВЕРНЫЙ АДРЕС в ОС / НЕТ ПАУЗЫ"};
        QTest::newRow("rt bits") << 2 << 0x007F
                                 << QStringList{"НЕДОПУСТИМОСТЬ КС", "ОШИБКА КОЛИЧЕСТВА СЛОВ",
                                                "НЕВЕРНЫЙ ТИП СИНХРОСИГНАЛА", "НЕДОСТОВЕРНОЕ СЛОВО",
                                                "ОШИБКА В ПЕРЕДАЧЕ ОУ-ОУ", "ОШИБКА КС2 В ФОРМАТЕ ОУ-ОУ",
                                                "КС НЕ СООТВЕТСТВУЕТ СТАНДАРТУ"};
        QTest::newRow("mt has no loop-back text and no 0x40")
            << 4 << 0x0561 << QStringList{"ОШИБОЧНЫЙ ФОРМАТ", "ОШИБКА КОЛИЧЕСТВА СЛОВ", "КС НЕ СООТВЕТСТВУЕТ СТАНДАРТУ"};
        QTest::newRow("bc ignores rt-only bits") << 1 << 0x0070 << QStringList();
        // The mode is a set of bits: 7 gives the bc texts, then the rt texts, then the mt texts,
        // so a text can repeat.
        QTest::newRow("all modes at once") << 7 << 0x0101
                                           << QStringList{"ОШИБКА ПРОВЕРОЧНОГО ВОЗВРАТА", "НЕДОСТОВЕРНОЕ СЛОВО",
                                                          "ОШИБКА ПРОВЕРОЧНОГО ВОЗВРАТА",
                                                          "КС НЕ СООТВЕТСТВУЕТ СТАНДАРТУ",
                                                          "КС НЕ СООТВЕТСТВУЕТ СТАНДАРТУ"};
        QTest::newRow("unknown mode") << 0 << 0xFFFF << QStringList();
    }

    void errorTexts()
    {
        QFETCH(int, mode);
        QFETCH(int, errors);
        QFETCH(QStringList, texts);
        // An entry already in the list shows that error_texts() appends to it and does not replace
        // it.
        QStringList got{QStringLiteral("kept")};
        bool isError = !texts.isEmpty();
        error_texts(uint16_t(mode), uint16_t(errors), got, isError);
        QCOMPARE(got, QStringList{QStringLiteral("kept")} + texts);
        QCOMPARE(isError, !texts.isEmpty());
        QCOMPARE(has_error_text(uint16_t(mode), uint16_t(errors)), !texts.isEmpty());
    }
};

TAVRIN_TEST_MAIN(MessageErrorsTest)
#include "tst_message_errors.moc"
