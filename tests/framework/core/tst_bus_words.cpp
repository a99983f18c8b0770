/*
 * Checks the helpers that interpret the command words of the MIL-STD-1553 bus: the table of mode
 * codes, the lookup in it, the number of data words and the kind of transfer. The names are stored
 * as Windows-1251 bytes, so they are turned into Qt text before comparing. The expected table is
 * written out in full here, so a change to the real one has to be repeated in these rows.
 */
#include "framework/core/base/text.h"
#include "framework/core/bus_words.h"
#include "tests/support/test_main.h"

class BusWordsTest : public QObject {
    Q_OBJECT
private slots:
    void mode_code_table_rows_data();
    void mode_code_table_rows();
    void known_codes_are_exactly_those_of_the_table();
    void find_mode_code_data();
    void find_mode_code();
    void word_count_and_transfer_kind_data();
    void word_count_and_transfer_kind();
    void transfer_kind_names_data();
    void transfer_kind_names();
};

namespace {
QString text(const std::string& cp1251_text)
{
    return to_qstring(cp1251_text);
}
} // namespace

void BusWordsTest::mode_code_table_rows_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("tr");
    QTest::addColumn<int>("data");
    QTest::addColumn<int>("broadcast");
    QTest::addColumn<bool>("rx_data");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("short_name"); // null: the row has none
    QTest::addColumn<QString>("english_name");

    // A null `short_name` becomes a null QString, which the test tells apart from an empty one;
    // this is how a row says that the optional must be unset.
    auto row = [](int code, int tr, int data, int broadcast, bool rx_data, const char* name,
                  const char* short_name, const char* english) {
        QTest::newRow(qPrintable(QString::number(code)))
            << code << tr << data << broadcast << rx_data << QString::fromUtf8(name)
            << (short_name ? QString::fromUtf8(short_name) : QString()) << QString::fromUtf8(english);
    };
    row(0, 1, 0, 0, false, "Принять управление интерфейсом", "Принять управ.интерфейсом", "Dynamic Bus Control");
    row(1, 1, 0, 1, false, "Синхронизация", nullptr, "Synchronize");
    row(2, 1, 0, 0, false, "Передать О" "C", nullptr, "Transmit Status"); // Latin C at the end
    row(3, 1, 0, 1, false, "Начать самоконтроль ОУ", nullptr, "Initiate Self Test");
    row(4, 1, 0, 1, false, "Блокировать передатчик", nullptr, "Transmitter Shutdown");
    row(5, 1, 0, 1, false, "Разблокировать передатчик", nullptr, "Override Transmitter Shutdown");
    row(6, 1, 0, 1, false, "Блокировать признак неисправности ОУ", "Блокир.призн.неисправн.ОУ",
        "Inhibit Terminal Flag Bit");
    row(7, 1, 0, 1, false, "Разблокировать признак неисправности ОУ", "Разблок.признак неиспр.ОУ",
        "Override Inhibit Terminal Flag Bit");
    row(8, 1, 0, 1, false, "Установить ОУ в исходное состояние", "Уст.ОУ в исходн.состояние",
        "Reset Remote Terminal");
    row(16, 1, 1, 0, false, "Передать векторное слово", nullptr, "Transmit Vector Word");
    // Codes 17, 20 and 21 have a data word and `tr` 0, and these three alone expect `rx_data`.
    // Codes 16, 18 and 19 have a data word too, but with `tr` 1.
    row(17, 0, 1, 1, true, "Синхронизация (с СД)", nullptr, "Synchronize (DW)");
    row(18, 1, 1, 0, false, "Передать последнюю команду", "Передать последн.команду", "Transmit Last Command");
    // The English name is empty here, not absent: that field is a plain string, unlike the
    // optional short name.
    row(19, 1, 1, 0, false, "Передать слово ВСК ОУ", nullptr, "");
    // The short name equals the full one, yet it still has to be present.
    row(20, 0, 1, 1, true, "Блокировать i-й передатчик", "Блокировать i-й передатчик",
        "Selected Transmitter Shutdown");
    row(21, 0, 1, 1, true, "Разблокировать i-й передатчик", "Разблокир. i-й передатчик",
        "Override Selected Transmitter Shutdown");
}

void BusWordsTest::mode_code_table_rows()
{
    QFETCH(int, code);
    QFETCH(int, tr);
    QFETCH(int, data);
    QFETCH(int, broadcast);
    QFETCH(bool, rx_data);
    QFETCH(QString, name);
    QFETCH(QString, short_name);
    QFETCH(QString, english_name);

    // The leading `::` is needed: the test class has a slot of the same name, which would hide the
    // function.
    const ModeCodeDesc* row = ::find_mode_code(code);
    QVERIFY(row != nullptr);
    QCOMPARE(int(row->code), code);
    QCOMPARE(int(row->tr), tr);
    QCOMPARE(int(row->data), data);
    QCOMPARE(int(row->broadcast), broadcast);
    QCOMPARE(mode_code_rx_data(row), rx_data);
    QCOMPARE(text(row->name), name);
    // Asks for null and not for empty, so a short name that is present but empty would not pass as
    // missing.
    QCOMPARE(row->short_name.has_value(), !short_name.isNull());
    if (row->short_name)
        QCOMPARE(text(*row->short_name), short_name);
    QCOMPARE(QString::fromLatin1(row->english_name.c_str()), english_name);
}

void BusWordsTest::known_codes_are_exactly_those_of_the_table()
{
    QList<int> known;
    // A mode code is a five-bit field, so 0 to 31 covers each value that a command word can carry.
    for (int code = 0; code < 32; ++code) {
        if (const ModeCodeDesc* row = ::find_mode_code(code))
            known << int(row->code);
    }
    QCOMPARE(known, (QList<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 16, 17, 18, 19, 20, 21}));
    // The loop cannot see a duplicate row or one with a code above 31; either would make the table
    // longer than the list.
    QCOMPARE(mode_code_table().size(), size_t(known.size()));
    // A lookup that found nothing can be passed on without a check of its own.
    QVERIFY(!mode_code_rx_data(nullptr));
}

void BusWordsTest::find_mode_code_data()
{
    QTest::addColumn<int>("argument");
    QTest::addColumn<int>("found"); // -1: nothing
    QTest::newRow("0") << 0 << 0;
    // 0x111 has the low byte 0x11, which is 17. In the same way 0x200 is reduced to 0, a known
    // code, and -1 to 255, which has no row.
    QTest::newRow("only the low byte counts") << 0x111 << 17;
    QTest::newRow("0x200 is code 0") << 0x200 << 0;
    QTest::newRow("9") << 9 << -1;
    QTest::newRow("15") << 15 << -1;
    QTest::newRow("22") << 22 << -1;
    QTest::newRow("31") << 31 << -1;
    QTest::newRow("negative") << -1 << -1;
}

void BusWordsTest::find_mode_code()
{
    QFETCH(int, argument);
    QFETCH(int, found);
    const ModeCodeDesc* row = ::find_mode_code(argument);
    QCOMPARE(row ? int(row->code) : -1, found);
}

void BusWordsTest::word_count_and_transfer_kind_data()
{
    QTest::addColumn<int>("command_word");
    QTest::addColumn<int>("word_count");
    QTest::addColumn<int>("kind");
    // From the top, a command word holds five bits of address, the transmit bit, five bits of
    // subaddress and five of count or mode code. 0x0820 is address 1, receive, subaddress 1, count
    // 0, and a count of 0 stands for 32 words.
    QTest::newRow("receive, count field 0 means 32") << 0x0820 << 32 << 0;
    QTest::newRow("receive 3 words") << 0x0823 << 3 << 0;
    QTest::newRow("transmit, subaddress 1") << 0x0C21 << 1 << 1;
    // 0x0FDF is address 1, transmit, subaddress 30, count 31: the highest subaddress that still
    // means ordinary data.
    QTest::newRow("transmit 31 words, subaddress 30") << 0x0FDF << 31 << 1;
    // Subaddresses 0 and 31 both mark a mode command, whose low five bits are the code and not a
    // count. Code 2 carries no data word, so the result is 0 and not 2 or 32.
    QTest::newRow("mode code 2, subaddress 0") << 0x0C02 << 0 << 3;
    QTest::newRow("mode code 17, subaddress 0") << 0x0011 << 1 << 3;
    QTest::newRow("mode code 17, subaddress 31") << 0x03F1 << 1 << 3;
    QTest::newRow("mode code 2, subaddress 31") << 0x07E2 << 0 << 3;
    // Code 31 has no row in the table but still counts one data word, so the count must not depend
    // on the lookup succeeding.
    QTest::newRow("mode code 31 has a data word") << 0x041F << 1 << 3;
}

void BusWordsTest::word_count_and_transfer_kind()
{
    QFETCH(int, command_word);
    QFETCH(int, word_count);
    QFETCH(int, kind);
    QCOMPARE(int(cw_word_count(static_cast<unsigned short>(command_word))), word_count);
    QCOMPARE(cw_transfer_kind(static_cast<unsigned short>(command_word)), kind);
}

void BusWordsTest::transfer_kind_names_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("name");
    // The numbers are those of the previous test: 0 receive, 1 transmit, 3 mode command. Kind 2
    // joins two terminals and takes two command words, so none of the single words above yields
    // it.
    QTest::newRow("0") << 0 << QStringLiteral("КШОУ");
    QTest::newRow("1") << 1 << QStringLiteral("ОУКШ");
    QTest::newRow("2") << 2 << QStringLiteral("ОУОУ");
    QTest::newRow("3") << 3 << QStringLiteral("КУ");
    // An index outside the table on either side gives an empty name and must not read past the
    // array.
    QTest::newRow("below the table") << -1 << QString();
    QTest::newRow("past the table") << 4 << QString();
}

void BusWordsTest::transfer_kind_names()
{
    QFETCH(int, kind);
    QFETCH(QString, name);
    // QString treats null and empty as equal, so this comparison accepts either for the
    // out-of-range rows.
    QCOMPARE(text(transfer_kind_name(kind)), name);
}

TAVRIN_TEST_MAIN(BusWordsTest)
#include "tst_bus_words.moc"
