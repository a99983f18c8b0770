/*
 * Checks the conversion between Qt text and one-byte Windows-1251 strings. The plain conversion
 * replaces a character the code page lacks, while the checked one throws and names it. One set of
 * rows drives text to bytes and back; another drives the question whether a text fits, the refusal
 * message and the exception, which have to agree with one another.
 */
#include "framework/core/base/text.h"
#include "tests/support/test_main.h"
#include <stdexcept>

class TextTest : public QObject {
    Q_OBJECT
private slots:
    void round_trip_data();
    void round_trip();
    void literal_helper_matches_codec();
    void null_pointer_gives_empty_text();
    void checked_conversion_refuses_what_the_code_page_lacks_data();
    void checked_conversion_refuses_what_the_code_page_lacks();
};

void TextTest::round_trip_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("cp1251_bytes");
    // Differs from `text` just where a character was lost on the way to bytes.
    QTest::addColumn<QString>("back");

    QTest::newRow("ascii") << QStringLiteral("BC RT 12") << QByteArray("BC RT 12") << QStringLiteral("BC RT 12");
    QTest::newRow("cyrillic") << QStringLiteral("КШ ОУ") << QByteArray("\xCA\xD8 \xCE\xD3") << QStringLiteral("КШ ОУ");
    QTest::newRow("yo") << QStringLiteral("Ёё") << QByteArray("\xA8\xB8") << QStringLiteral("Ёё");
    // The literal is split because a hex escape takes in as many hex digits as follow: "\xB95"
    // would be one oversized character. The "b" after \x88 below is a hex digit too.
    QTest::newRow("numero") << QStringLiteral("№5") << QByteArray("\xB9" "5") << QStringLiteral("№5");
    // Windows-1251 has the euro sign at byte 0x88, so it comes back unchanged.
    QTest::newRow("outside the code page") << QStringLiteral("a€b") << QByteArray("a\x88" "b") << QStringLiteral("a€b");
    // The loss is silent and final: the byte is a real '?', and reading it back cannot restore the
    // character.
    QTest::newRow("chinese becomes ?") << QStringLiteral("x中") << QByteArray("x?") << QStringLiteral("x?");
    QTest::newRow("empty") << QString() << QByteArray() << QString();
}

void TextTest::round_trip()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, cp1251_bytes);
    QFETCH(QString, back);

    const std::string bytes = to_std_string(text);
    QCOMPARE(QByteArray(bytes.data(), int(bytes.size())), cp1251_bytes);
    QCOMPARE(to_qstring(bytes), back);
}

void TextTest::literal_helper_matches_codec()
{
    static const std::string table[] = {cp1251("Ошибка"), cp1251("№")};
    QCOMPARE(table[0], to_std_string(QStringLiteral("Ошибка")));
    QCOMPARE(table[0].size(), size_t(6)); // one byte a character
    QCOMPARE(table[1], std::string("\xB9"));
}

void TextTest::null_pointer_gives_empty_text()
{
    // The cast gives the null the type `const char*`, so it is the pointer form of the conversion
    // that is tested.
    QVERIFY(to_qstring(static_cast<const char*>(nullptr)).isEmpty());
}

void TextTest::checked_conversion_refuses_what_the_code_page_lacks_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("cp1251_bytes"); // empty: refused
    QTest::addColumn<QStringList>("named");       // the characters the refusal names

    QTest::newRow("cyrillic folder") << QStringLiteral("/tmp/Трассы/mkotrace.AbC") << QByteArray("/tmp/\xD2\xF0\xE0\xF1\xF1\xFB/mkotrace.AbC") << QStringList();
    QTest::newRow("euro and numero") << QStringLiteral("€№") << QByteArray("\x88\xB9") << QStringList();
    QTest::newRow("e acute") << QStringLiteral("run_é.txt") << QByteArray() << QStringList{QStringLiteral("é (U+00E9)")};
    // The ü occurs twice in the name but is listed once, and the list keeps the order of first
    // appearance.
    QTest::newRow("two letters, one twice")
        << QStringLiteral("Трассы üé/ü") << QByteArray() << QStringList{QStringLiteral("ü (U+00FC)"), QStringLiteral("é (U+00E9)")};
    // QString stores this character as two 16-bit units; the refusal has to report it as one
    // character with its full code.
    QTest::newRow("outside the basic plane") << QStringLiteral("a\U0001F600") << QByteArray() << QStringList{QStringLiteral("\U0001F600 (U+1F600)")};
}

void TextTest::checked_conversion_refuses_what_the_code_page_lacks()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, cp1251_bytes);
    QFETCH(QStringList, named);

    // An empty `named` list marks a row whose text has to be accepted, and the bytes are compared
    // for those rows alone.
    QCOMPARE(cp1251_holds(name), named.isEmpty());
    if (named.isEmpty()) {
        const std::string bytes = to_std_string_checked(name);
        QCOMPARE(QByteArray(bytes.data(), int(bytes.size())), cp1251_bytes);
        return;
    }
    const QString refusal = cp1251_refusal(name);
    QVERIFY2(refusal.contains(name), qUtf8Printable(refusal));
    // For the row with two letters the message has to end with "ü (U+00FC), é (U+00E9)".
    QVERIFY2(refusal.endsWith(named.join(QStringLiteral(", "))), qUtf8Printable(refusal));
    try {
        to_std_string_checked(name);
        QFAIL("not refused");
    } catch (const std::runtime_error& error) {
        // Through the 8-bit exception text the letters become '?', their codes stay.
        QCOMPARE(to_qstring(error.what()), to_qstring(to_std_string(refusal)));
        // The text from the bracket on, such as "(U+00E9)", is plain ASCII, so it survives the
        // 8-bit exception text even where the letter itself does not.
        for (const QString& character : named)
            QVERIFY(to_qstring(error.what()).contains(character.mid(character.indexOf(QLatin1Char('(')))));
    }
}

TAVRIN_TEST_MAIN(TextTest)
#include "tst_text.moc"
