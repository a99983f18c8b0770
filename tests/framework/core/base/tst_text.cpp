#include "framework/core/base/text.h"
#include "tests/support/test_main.h"

class TextTest : public QObject {
    Q_OBJECT
private slots:
    void round_trip_data();
    void round_trip();
    void literal_helper_matches_codec();
    void null_pointer_gives_empty_text();
};

void TextTest::round_trip_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("cp1251_bytes");
    QTest::addColumn<QString>("back");

    QTest::newRow("ascii") << QStringLiteral("BC RT 12") << QByteArray("BC RT 12") << QStringLiteral("BC RT 12");
    QTest::newRow("cyrillic") << QStringLiteral("КШ ОУ") << QByteArray("\xCA\xD8 \xCE\xD3") << QStringLiteral("КШ ОУ");
    QTest::newRow("yo") << QStringLiteral("Ёё") << QByteArray("\xA8\xB8") << QStringLiteral("Ёё");
    QTest::newRow("numero") << QStringLiteral("№5") << QByteArray("\xB9" "5") << QStringLiteral("№5");
    QTest::newRow("outside the code page") << QStringLiteral("a€b") << QByteArray("a\x88" "b") << QStringLiteral("a€b");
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
    QVERIFY(to_qstring(static_cast<const char*>(nullptr)).isEmpty());
}

TAVRIN_TEST_MAIN(TextTest)
#include "tst_text.moc"
