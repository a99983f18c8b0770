/*
 * Checks the texts made for MSP error codes, the exception that carries them, the size formatter
 * and the printf-style string helpers. Error texts are chosen by code, but code 4 takes its text
 * from the system, by errno or a given value. The long form puts a caller's formatted prefix and
 * the number before the name; the short form for boxes has neither.
 */
#include "framework/core/base/text.h"
#include "framework/core/format.h"
#include "framework/core/msp_error.h"
#include "tests/support/test_main.h"

#include <cerrno>
#include <cstring>

class MspErrorTest : public QObject {
    Q_OBJECT
private slots:
    void messages_data();
    void messages();
    void system_error_uses_the_system_text();
    void box_texts_data();
    void box_texts();
    void exception_copies_are_independent();
    void sizes_data();
    void sizes();
    void formatting_into_strings();
};

void MspErrorTest::messages_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("message");
    QTest::newRow("named") << 6 << "WriteReg(03H): MSP: [6] INTERNAL_ACCESS_ERROR";
    QTest::newRow("no error") << 0 << "WriteReg(03H): MSP: [0] NOERROR";
    QTest::newRow("russian name") << 5 << "WriteReg(03H): MSP: [5] Устройство занято другим приложением";
    QTest::newRow("cache 302") << 302 << "WriteReg(03H): MSP: [302] DEVICE_NOT_INTO_CASH";
    QTest::newRow("cache 303") << 303 << "WriteReg(03H): MSP: [303] CASH_INCORRECT_CALL_FUNCTION";
    QTest::newRow("single 90") << 90 << "WriteReg(03H): MSP: [90] INTERNAL_ALGORITHM";
    QTest::newRow("single 210") << 210 << "WriteReg(03H): MSP: [210] DEVICES_NOT_FOUND";
    // These codes have no name of their own, and some sit right beside a named one, such as 211
    // after 210 and 304 after 303. A lookup that ran over an edge would show the neighbour's name.
    for (int gap : {18, 19, 26, 29, 37, 45, 53, 69, 73, 86, 99, 103, 206, 211, 304})
        QTest::newRow(qPrintable(QStringLiteral("gap %1").arg(gap)))
            << gap << QStringLiteral("WriteReg(03H): MSP: [%1] неизвестная ошибка varnix2").arg(gap);
    QTest::newRow("negative") << -7 << "WriteReg(03H): MSP: [-7] неизвестная ошибка varnix2";
}

void MspErrorTest::messages()
{
    QFETCH(int, code);
    QFETCH(QString, message);
    const unsigned char reg = 3;
    // %02hX turns 3 into 03, which gives the prefix WriteReg(03H). The exception must carry the
    // very same text.
    QCOMPARE(to_qstring(msp::error_message(code, "WriteReg(%02hXH): ", (unsigned short)reg)), message);
    QCOMPARE(to_qstring(msp::rtl_error(code, "WriteReg(%02hXH): ", (unsigned short)reg).what()), message);
}

void MspErrorTest::system_error_uses_the_system_text()
{
    const std::string enoent = to_std_string(QString::fromLocal8Bit(std::strerror(ENOENT)));
    // The second argument gives the system error; without it, as below, the current errno is used.
    QCOMPARE(msp::error_name(4, ENOENT), enoent);
    errno = EACCES;
    const std::string eacces = to_std_string(QString::fromLocal8Bit(std::strerror(EACCES)));
    QCOMPARE(msp::error_name(4), eacces);
    // Library calls in between may change errno, so it is set again right before the call that
    // reads it.
    errno = EACCES;
    QCOMPARE(msp::error_message(4, "Open: "), "Open: MSP: [4] " + eacces);
    QVERIFY(msp::error_message(4, "x").find("SYSTEM_ERROR") == std::string::npos);
    errno = EACCES;
    QCOMPARE(msp::error_text(4), cp1251("Системная ошибка: ") + eacces);
}

void MspErrorTest::box_texts_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("text");
    QTest::newRow("named") << 13 << "UNSUPPORTED_FUNCTION";
    QTest::newRow("russian") << 20 << "Недостаточно свободной памяти";
    QTest::newRow("unnamed") << 18 << "Неизвестная ошибка varnix2";
    QTest::newRow("negative") << -1 << "Неизвестная ошибка varnix2";
}

void MspErrorTest::box_texts()
{
    QFETCH(int, code);
    QFETCH(QString, text);
    QCOMPARE(to_qstring(msp::error_text(code)), text);
}

void MspErrorTest::exception_copies_are_independent()
{
    auto* original = new msp::rtl_error(24, "ReadRam(%04XH): ", 0x12u);
    const msp::rtl_error copy(*original);
    // Deleting the original first shows that the copy keeps its own text and does not point into
    // the other object.
    delete original;
    QCOMPARE(std::string(copy.what()), std::string("ReadRam(0012H): MSP: [24] HANDLE_IN_USE"));
    QCOMPARE(copy.code(), 24);
}

void MspErrorTest::sizes_data()
{
    QTest::addColumn<qlonglong>("n");
    QTest::addColumn<QString>("text");
    QTest::newRow("0") << 0LL << "0";
    QTest::newRow("1K") << 1024LL << "1K";
    // 1536 is not a multiple of 1024, so it stays in bytes instead of being rounded.
    QTest::newRow("1536") << 1536LL << "1536";
    QTest::newRow("1M") << 1048576LL << "1M";
    // Division by 1024 stops after two steps: 1073741824 becomes 1048576K, then 1024M.
    QTest::newRow("no third step") << 1073741824LL << "1024M";
    QTest::newRow("3K") << 3072LL << "3K";
    QTest::newRow("odd") << 1000LL << "1000";
}

void MspErrorTest::sizes()
{
    QFETCH(qlonglong, n);
    QFETCH(QString, text);
    QCOMPARE(to_qstring(size_to_string(n)), text);
}

void MspErrorTest::formatting_into_strings()
{
    std::string text = "abc";
    append_format(text, "-%d-%s", 12, "x");
    QCOMPARE(text, std::string("abc-12-x"));
    assign_format(text, "%04X", 0xbeef);
    QCOMPARE(text, std::string("BEEF"));
    QCOMPARE(text.size(), size_t(4));
    // Long enough to overrun a small fixed buffer: 5000 characters and the exclamation mark make
    // 5001.
    const std::string long_text(5000, 'y');
    QCOMPARE(format_string("%s!", long_text.c_str()).size(), size_t(5001));
}

TAVRIN_TEST_MAIN(MspErrorTest)
#include "tst_msp_error.moc"
