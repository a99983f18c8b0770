/*
 * Checks the types that turn a single member into text and back, without an XML document around
 * them. Two helpers make a CustomTypeOf for the member's C++ type, give it a format and run one
 * conversion, and the tests for numbers, booleans and enumerations go through them with tables of
 * texts. In these tables a number that the row could not otherwise expect stands for a refusal,
 * which is checked as an exception. The last tests call the type objects directly, for the
 * addresses of array elements and for creating and releasing what a pointer leads to.
 */
#include "framework/core/base/text.h"
#include "framework/io/metadata.h"
#include "tests/framework/io/fixtures.h"
#include "tests/support/file_test_main.h"

#include <cfloat>
#include <clocale>
#include <cmath>
#include <cstdio>

using namespace mko::io;

namespace {

template <class F>
std::string text_of(F value, const char* format = nullptr)
{
    // The type holds no value: it gets the address of one and works on that. The format has to be
    // set by init before the conversion, and a null format selects the default of the type.
    CustomTypeOf<F> type;
    type.init(format, false);
    return type.to_text(&value);
}

template <class F>
F value_of(const std::string& text, const char* format = nullptr, F start = F())
{
    CustomTypeOf<F> type;
    type.init(format, false);
    // The caller chooses what the member holds before reading. With a start value that differs
    // from the expected one, a test shows that the text was really stored and the member not just
    // left alone. If from_text throws, the exception passes through and this value is lost.
    F value = start;
    type.from_text(&value, text);
    return value;
}

} // namespace

class FieldTypesTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { fixture::register_fixture_classes(); }
    void kinds();
    void integers_data();
    void integers();
    void numbers_beyond_32_bits_are_refused_data();
    void numbers_beyond_32_bits_are_refused();
    void doubles_ignore_the_locale();
    void bool_words_data();
    void bool_words();
    void enumerations();
    void enumeration_values_data();
    void enumeration_values();
    void bus_words_data();
    void bus_words();
    void doubles_are_written_whole_data();
    void doubles_are_written_whole();
    void array_elements_row_by_row();
    void array_cannot_resize();
    void owning_pointer_by_tag();
    void non_owning_pointer_is_never_released();
};

void FieldTypesTest::kinds()
{
    // The numbers are fixed here one by one, so a change in their order fails this test. Two pairs
    // are easy to mix up: bool has its own kind, 3, and not that of the integers, and a pointer to
    // a class is 5 while the class itself is 6.
    QCOMPARE(kind_of<int>(), 0);
    QCOMPARE(kind_of<unsigned short>(), 0);
    QCOMPARE(kind_of<double>(), 1);
    QCOMPARE(kind_of<std::string>(), 2);
    QCOMPARE(kind_of<bool>(), 3);
    QCOMPARE(kind_of<fixture::BusType>(), 4);
    QCOMPARE(kind_of<fixture::Inner*>(), 5);
    QCOMPARE(kind_of<fixture::Inner>(), 6);
    QCOMPARE((kind_of<std::list<std::string>>()), 7);
    // An array of arrays is one kind of its own, and the other tests treat its cells as one flat
    // row.
    QCOMPARE((kind_of<bool[3][32]>()), 8);
}

void FieldTypesTest::integers_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("text");
    // The member is an unsigned short, so -1 can not be a stored value and is free to mean a
    // refusal.
    QTest::addColumn<int>("stored"); // -1: refused

    // The format asks for capital letters, but that concerns writing: digits are read in either
    // case.
    QTest::newRow("hex upper") << "%04X" << "abcd" << 0xABCD;
    QTest::newRow("hex lower digits") << "%04X" << "ABCD" << 0xABCD;
    // A number the member cannot hold is refused, never cut to its low bits.
    QTest::newRow("decimal beyond 16 bits") << "%d" << "70000" << -1;
    QTest::newRow("negative into 16 unsigned bits") << "%d" << "-1" << -1;
    QTest::newRow("hex beyond 16 bits") << "%X" << "10000" << -1;
    QTest::newRow("hex largest of 16 bits") << "%X" << "FFFF" << 0xFFFF;
    // Empty text is stored as 0. It does not leave the 77 that the test puts in first.
    QTest::newRow("empty text") << "%d" << "" << 0;
    QTest::newRow("not a number") << "%d" << "x12" << -1;
    QTest::newRow("a letter after the digits") << "%d" << "12x" << -1;
    // White space after the digits is allowed, a second number after it is not: "12 " is 12, while
    // "12 34" is refused and not read as 12.
    QTest::newRow("blank after the digits") << "%d" << "12 " << 12;
    QTest::newRow("white space around the digits") << "%d" << "\n\t12\r\n" << 12;
    QTest::newRow("a second number after a blank") << "%d" << "12 34" << -1;
    QTest::newRow("default format") << "" << "65535" << 65535;
}

void FieldTypesTest::integers()
{
    QFETCH(QString, format);
    QFETCH(QString, text);
    QFETCH(int, stored);
    // fmt points into this array, so it must live until the last conversion; a pointer taken from
    // a temporary would dangle.
    const QByteArray f = format.toLatin1();
    const char* fmt = format.isEmpty() ? nullptr : f.constData();
    if (stored < 0) {
        QVERIFY_EXCEPTION_THROWN(value_of<unsigned short>(to_std_string(text), fmt, 77), bad_value);
        return;
    }
    // No row expects 77, so a member that reading did not touch would show here.
    QCOMPARE(int(value_of<unsigned short>(to_std_string(text), fmt, 77)), stored);
}

void FieldTypesTest::numbers_beyond_32_bits_are_refused_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("text");
    QTest::addColumn<qlonglong>("signed32");   // stored into an int; -9: refused
    QTest::addColumn<qlonglong>("unsigned32"); // stored into an unsigned int; -9: refused

    // The mark is -9 and not -1, because -1 is a proper result in this table: eight hexadecimal F
    // read into an int.
    const qlonglong refused = -9;
    QTest::newRow("largest") << "%d" << "2147483647" << qlonglong(INT32_MAX) << qlonglong(INT32_MAX);
    // An unsigned member reads the unsigned form of its 32 bits too, as older files hold it.
    QTest::newRow("one past the largest") << "%d" << "2147483648" << refused << 2147483648LL;
    // The same text can be right for one type and wrong for the other. 4294967295 fills all 32
    // bits of an unsigned int, but an int ends at 2147483647.
    QTest::newRow("largest unsigned") << "%d" << "4294967295" << refused << 4294967295LL;
    QTest::newRow("beyond 32 bits") << "%d" << "4294967296" << refused << refused;
    QTest::newRow("beyond 64 bits") << "%d" << "99999999999999999999999" << refused << refused;
    // Read into an unsigned int, a negative number gives the value of its 32 bits: 4294967296 -
    // 2147483648 = 2147483648.
    QTest::newRow("smallest") << "%d" << "-2147483648" << qlonglong(INT32_MIN) << 2147483648LL;
    QTest::newRow("below the smallest") << "%d" << "-2147483649" << refused << refused;
    QTest::newRow("far below the smallest") << "%d" << "-99999999999" << refused << refused;
    QTest::newRow("hex all ones") << "%X" << "FFFFFFFF" << -1LL << 4294967295LL;
    QTest::newRow("hex beyond 32 bits") << "%X" << "1FFFFFFFFF" << refused << refused;
    // 21 hexadecimal digits need more than 64 bits, so the overflow has to be noticed while the
    // digits are read and not by comparing a 64-bit result with the limits.
    QTest::newRow("hex beyond 64 bits") << "%X" << "1FFFFFFFFFFFFFFFFFFFF" << refused << refused;
    QTest::newRow("hex minus one") << "%X" << "-1" << -1LL << 4294967295LL;
    QTest::newRow("leading blanks") << "%d" << "  42" << 42LL << 42LL;
}

void FieldTypesTest::numbers_beyond_32_bits_are_refused()
{
    // A number beyond the 32 bits it passes through is refused: clamped it would be
    // another number than the file names.
    QFETCH(QString, format);
    QFETCH(QString, text);
    QFETCH(qlonglong, signed32);
    QFETCH(qlonglong, unsigned32);
    const QByteArray f = format.toLatin1();
    const std::string t = to_std_string(text);
    if (signed32 == -9) {
        QVERIFY_EXCEPTION_THROWN(value_of<int>(t, f.constData(), 77), number_out_of_range);
        // long follows the same limits as int even on platforms where it has 64 bits, so a file
        // reads alike everywhere.
        QVERIFY_EXCEPTION_THROWN(value_of<long>(t, f.constData(), 77), number_out_of_range);
    } else {
        QCOMPARE(qlonglong(value_of<int>(t, f.constData(), 77)), signed32);
        QCOMPARE(qlonglong(value_of<long>(t, f.constData(), 77)), signed32);
    }
    if (unsigned32 == -9)
        QVERIFY_EXCEPTION_THROWN(value_of<unsigned int>(t, f.constData(), 77), number_out_of_range);
    else
        QCOMPARE(qlonglong(value_of<unsigned int>(t, f.constData(), 77)), unsigned32);
}

void FieldTypesTest::doubles_ignore_the_locale()
{
    const char* previous = std::setlocale(LC_NUMERIC, nullptr);
    // A copy is needed, as the pointer from setlocale leads to storage that the next setlocale
    // call may overwrite.
    const std::string saved = previous ? previous : "C";
    // The test says something only where the decimal sign is a comma. Without such a locale it is
    // skipped, since it would pass without testing anything.
    if (!std::setlocale(LC_NUMERIC, "ru_RU.UTF-8") && !std::setlocale(LC_NUMERIC, "de_DE.UTF-8"))
        QSKIP("no locale with a decimal comma is installed");

    QCOMPARE(text_of(1.5), std::string("1.500000"));
    QCOMPARE(value_of<double>("2.25"), 2.25);
    QCOMPARE(value_of<double>("", nullptr, 9.0), 0.0);
    // The comma is refused even while the C library's own functions would take it as the decimal
    // sign. Reading must not stop at it and store 2.
    QVERIFY_EXCEPTION_THROWN(value_of<double>("2,25"), bad_value);
    // The locale belongs to the whole process. The later test of doubles builds its expected text
    // with snprintf, which follows the locale, so it needs the earlier one back.
    std::setlocale(LC_NUMERIC, saved.c_str());
}

void FieldTypesTest::bool_words_data()
{
    // A pair is given as the format: the word for true, a blank, the word for false. An empty
    // string here means no pair at all.
    QTest::addColumn<QString>("pair");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("value"); // 1 true, 0 false, -1 refused

    QTest::newRow("pair true word") << "ON OFF" << "ON" << 1;
    // YES, TRUE and NO are understood beside the words of the pair. A pair therefore adds words
    // for reading and does not replace the general ones, though writing uses only its own.
    QTest::newRow("YES with a pair") << "ON OFF" << "YES" << 1;
    QTest::newRow("TRUE with a pair") << "ON OFF" << "TRUE" << 1;
    QTest::newRow("pair false word") << "ON OFF" << "OFF" << 0;
    QTest::newRow("NO with a pair") << "ON OFF" << "NO" << 0;
    QTest::newRow("lower case") << "ON OFF" << "on" << -1;
    QTest::newRow("digit one") << "ON OFF" << "1" << -1;
    QTest::newRow("other pair") << "External Internal" << "External" << 1;
    QTest::newRow("other pair false word") << "External Internal" << "Internal" << 0;
    // A word must match as a whole; the beginning of "External" is not enough.
    QTest::newRow("word of another pair") << "External Internal" << "Extern" << -1;
    QTest::newRow("no pair TRUE") << "" << "TRUE" << 1;
    QTest::newRow("no pair FALSE") << "" << "FALSE" << 0;
    QTest::newRow("no pair OFF") << "" << "OFF" << 0;
    QTest::newRow("no pair lower-case true") << "" << "true" << -1;
    // Empty text counts as false, in the way an empty number counts as 0.
    QTest::newRow("no pair empty") << "" << "" << 0;
}

void FieldTypesTest::bool_words()
{
    QFETCH(QString, pair);
    QFETCH(QString, text);
    QFETCH(int, value);
    const QByteArray p = pair.toLatin1();
    const char* fmt = pair.isEmpty() ? nullptr : p.constData();
    if (value < 0)
        QVERIFY_EXCEPTION_THROWN(value_of<bool>(to_std_string(text), fmt, true), bad_value);
    else
        QCOMPARE(value_of<bool>(to_std_string(text), fmt, value == 0), value == 1);

    // Writing gives the pair's words, or TRUE/FALSE without a pair.
    const std::string true_word = pair.isEmpty() ? "TRUE" : to_std_string(pair.section(QLatin1Char(' '), 0, 0));
    // The section from index 1 on is all the text after the first blank, here the false word:
    // "OFF" for "ON OFF".
    const std::string false_word = pair.isEmpty() ? "FALSE" : to_std_string(pair.section(QLatin1Char(' '), 1));
    QCOMPARE(text_of(true, fmt), true_word);
    QCOMPARE(text_of(false, fmt), false_word);
}

void FieldTypesTest::enumerations()
{
    QCOMPARE(text_of(fixture::BusType::USB), std::string("USB"));
    // No name belongs to 7, so it is written as a number and nothing is lost. Reading accepts
    // numbers too, as the "9" below shows.
    QCOMPARE(text_of(static_cast<fixture::BusType>(7)), std::string("7"));
    QCOMPARE(int(value_of<fixture::BusType>("USB")), 2);
    QCOMPARE(int(value_of<fixture::BusType>("9")), 9);
    // Empty text gives 0 and does not keep the value that was there before.
    QCOMPARE(int(value_of<fixture::BusType>("", nullptr, fixture::BusType::VXI)), 0);
    // An enumeration without a name table is always an integer.
    QCOMPARE(text_of(fixture::Plain::B), std::string("1"));
    // Without a table the name B means nothing to the reader, although the enumerator exists in
    // the code.
    QVERIFY_EXCEPTION_THROWN(value_of<fixture::Plain>("B"), bad_value);
}

void FieldTypesTest::enumeration_values_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("stored"); // -1: refused

    QTest::newRow("name") << "Large" << 128;
    QTest::newRow("number of a value") << "64" << 64;
    // 100 lies between the enumerators 64 and 128, so a check against the smallest and the largest
    // alone would let it through. The number has to equal one of them.
    QTest::newRow("number between the values") << "100" << -1;
    QTest::newRow("number beyond every value") << "99999" << -1;
    QTest::newRow("negative number") << "-64" << -1;
    QTest::newRow("name in another case") << "large" << -1;
    // The text is read as 0 like other empty numbers, and 0 is then refused because it is no
    // enumerator. For BusType, which has a fixed underlying type, the same text is accepted.
    QTest::newRow("empty text, read as 0") << "" << -1;
}

void FieldTypesTest::enumeration_values()
{
    // Without a fixed underlying type the enumeration holds only its enumerators: any
    // other number would leave a member no code of the program expects.
    QFETCH(QString, text);
    QFETCH(int, stored);
    // The rows hold only for an enumeration of this sort. If someone gave Size an underlying type,
    // this check would fail first and tell why the refusals are gone.
    QVERIFY(!has_fixed_underlying_type<fixture::Size>::value);
    QVERIFY(has_fixed_underlying_type<fixture::BusType>::value);
    if (stored < 0) {
        QVERIFY_EXCEPTION_THROWN(value_of<fixture::Size>(to_std_string(text), nullptr, fixture::Small), bad_value);
        return;
    }
    QCOMPARE(int(value_of<fixture::Size>(to_std_string(text), nullptr, fixture::Small)), stored);
}

void FieldTypesTest::bus_words_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("stored"); // -1: refused

    QTest::newRow("four digits") << "0821" << 0x821;
    QTest::newRow("the largest") << "FFFF" << 0xFFFF;
    QTest::newRow("lower case") << "beef" << 0xBEEF;
    QTest::newRow("fewer digits") << "1A" << 0x1A;
    // The value is limited and not the number of digits: eight digits with leading zeros are still
    // 1, while the five digits of 12345 are above FFFF.
    QTest::newRow("leading zeros") << "00000001" << 1;
    QTest::newRow("leading blanks") << "  0100" << 0x100;
    QTest::newRow("text after the digits") << "0100x" << -1;
    QTest::newRow("a letter among the digits") << "28G3" << -1;
    QTest::newRow("blank after the digits") << "0100 " << 0x100;
    QTest::newRow("prefix 0x") << "0x1234" << 0x1234;
    QTest::newRow("minus zero") << "-0" << 0;
    QTest::newRow("no digit") << "xyz" << -1;
    // The prefix alone holds no digit of a number, so it must not be taken for the 0 it begins
    // with.
    QTest::newRow("prefix without digits") << "0x" << -1;
    // This format is stricter than the others: with "%d" an empty text is 0, but a word without
    // digits is refused.
    QTest::newRow("empty") << "" << -1;
    QTest::newRow("blanks only") << "  " << -1;
    QTest::newRow("five digits") << "12345" << -1;
    QTest::newRow("one past the largest") << "10000" << -1;
    QTest::newRow("negative") << "-2" << -1;
    QTest::newRow("beyond 64 bits") << "FFFFFFFFFFFFFFFFFFFFFFFF" << -1;
}

void FieldTypesTest::bus_words()
{
    // A word is read with all its digits: a wider number is refused, never cut to four.
    QFETCH(QString, text);
    QFETCH(int, stored);
    const std::string word = to_std_string(text);
    if (stored < 0) {
        QVERIFY_EXCEPTION_THROWN(value_of<unsigned short>(word, "%04X", 77), bad_value);
        // An unsigned int has room for 12345 or 10000. They are refused all the same, so the limit
        // of 16 bits comes from the format "%04X" and not from the size of the member.
        QVERIFY_EXCEPTION_THROWN(value_of<unsigned int>(word, "%04X", 77), bad_value);
        return;
    }
    QCOMPARE(int(value_of<unsigned short>(word, "%04X", 77)), stored);
    QCOMPARE(int(value_of<unsigned int>(word, "%04X", 77)), stored);
    QCOMPARE(value_of<int>(word, "%04X", 77), stored);
}

void FieldTypesTest::doubles_are_written_whole_data()
{
    QTest::addColumn<double>("value");
    QTest::newRow("largest negative") << -1.5e308;
    QTest::newRow("largest positive") << 1.5e308;
    QTest::newRow("the largest double") << DBL_MAX;
    // With six decimals this is written as 0.000000, so the number read back is 0 and not the one
    // written. The test allows for it by comparing small values as text only.
    QTest::newRow("smallest normal") << DBL_MIN;
    QTest::newRow("minus zero") << -0.0;
    QTest::newRow("ordinary") << 2.5;
}

void FieldTypesTest::doubles_are_written_whole()
{
    QFETCH(double, value);
    const std::string text = text_of(value);
    // The longest text is that of the negative row: a sign, 309 digits, the point and six
    // decimals, 317 characters in all. A much shorter buffer would cut the expected text.
    char expected[400] = {};
    std::snprintf(expected, sizeof expected, "%lf", value);
    QCOMPARE(text, std::string(expected));
    // What the text says is what is read: written again, it is the same text.
    const double read = value_of<double>(text, nullptr, 9.0);
    QCOMPARE(text_of(read), text);
    // From 1.0 up the rows survive the six decimals exactly: 2.5 needs only one, and the huge
    // values are whole numbers written with all their digits.
    if (std::fabs(value) >= 1.0)
        QCOMPARE(read, value);
    // 0.0 and -0.0 compare as equal, so a lost minus sign would not show in a comparison of the
    // values.
    QCOMPARE(std::signbit(read), std::signbit(value));
}

void FieldTypesTest::array_elements_row_by_row()
{
    bool bits[3][32] = {};
    CustomTypeOf<bool[3][32]> type;
    type.init(nullptr, false);
    // The cells are listed row by row, so cell [r][c] has index r * 32 + c. Index 32 is thus the
    // first cell of the second row, and 95 = 2 * 32 + 31 is the last cell. A sequence in a file
    // depends on this order.
    const std::vector<void*> addresses = type.element_addresses(&bits);
    QCOMPARE(addresses.size(), size_t(96));
    QCOMPARE(addresses[0], static_cast<void*>(&bits[0][0]));
    QCOMPARE(addresses[31], static_cast<void*>(&bits[0][31]));
    QCOMPARE(addresses[32], static_cast<void*>(&bits[1][0]));
    QCOMPARE(addresses[95], static_cast<void*>(&bits[2][31]));
    QVERIFY(!type.resizable());
}

void FieldTypesTest::array_cannot_resize()
{
    int table[6] = {};
    CustomTypeOf<int[6]> type;
    // The request is refused even though 3 is less than the 6 cells there are: an array has no way
    // to hold fewer. A reader therefore has to leave the remaining cells as they are.
    QVERIFY_EXCEPTION_THROWN(type.resize(&table, 3), not_sup);
}

void FieldTypesTest::owning_pointer_by_tag()
{
    CustomTypeOf<fixture::Shape*> type;
    QVERIFY(type.can_create());
    // The pointer must be null or lead to a live object, because create_for_tag compares the class
    // of what is there with the one the tag asks for.
    fixture::Shape* shape = nullptr;

    type.create_for_tag(&shape, "Square");
    QVERIFY(dynamic_cast<fixture::Square*>(shape));
    fixture::Shape* kept = shape;
    type.create_for_tag(&shape, "Square");
    // Keeping the object keeps its address, so other pointers to it stay good when the same class
    // is read again.
    QCOMPARE(shape, kept); // same class: the object stays

    type.create_for_tag(&shape, "Circle");
    QVERIFY(dynamic_cast<fixture::Circle*>(shape)); // another class replaces it

    QVERIFY_EXCEPTION_THROWN(type.create_for_tag(&shape, "Hexagon"), class_replacement_resolution_failed);
    // The class is looked up before the old object is given up. In the other order a bad tag would
    // leave the pointer null or dangling.
    QVERIFY(dynamic_cast<fixture::Circle*>(shape)); // unchanged after the failure

    type.release(&shape);
    QVERIFY(shape == nullptr);
    // Polygon is tried on a null pointer, after the release, so the check below shows that a
    // failed creation stores nothing.
    QVERIFY_EXCEPTION_THROWN(type.create_for_tag(&shape, "Polygon"), not_sup); // abstract
    QVERIFY(shape == nullptr);
}

void FieldTypesTest::non_owning_pointer_is_never_released()
{
    CustomTypeOf<fixture::Borrowed*> type;
    QVERIFY(!type.can_create());
    // The object is on the stack, so a release that deleted it would be an error at once. For a
    // type that does not own what it points to, release leaves the pointer as it is.
    fixture::Borrowed object;
    fixture::Borrowed* pointer = &object;
    type.release(&pointer);
    QCOMPARE(pointer, &object);
    fixture::Borrowed* empty = nullptr;
    // Where the type can not create, the call does nothing and throws nothing, even for a null
    // pointer and a tag that equals the class name.
    type.create_for_tag(&empty, "Borrowed");
    QVERIFY(empty == nullptr);
}

TAVRIN_FILE_TEST_MAIN(FieldTypesTest)
#include "tst_field_types.moc"
