/*
 * Checks the formatter that turns one message into the lines of text a view draws. A line is read
 * in pieces: nextLine() moves to the next line and returns its first piece, nextItem() returns the
 * rest until null, and a null from nextLine() ends the message. lines_of() does this walk for most
 * tests and joins the pieces. The ruler, settings and ComConf are optional attachments that change
 * indents and wording, so the tests run with and without them. Formatter output is in
 * Windows-1251, which is why expected texts are byte escapes or pass through cp1251().
 */
#include "framework/core/base/text.h"
#include "framework/core/model/com_conf.h"
#include "modules/bc/bc_config.h"
#include "modules/bc/msg_formatter.h"
#include "tests/support/test_main.h"

#include <cstring>
#include <string>
#include <vector>

using bc::AceMsg;
using bc::MsgWords;
using bc::draw::AceDisplayFormatter;

namespace {

// 7 pixels per byte: the indents read as character counts times 7.
class CharRuler : public bc::draw::Ruler {
public:
    // Counting bytes equals counting characters only because the texts are Windows-1251, where a
    // Cyrillic letter is one byte.
    int width(const char* text) override { return 7 * int(std::strlen(text)); }
};

struct Line {
    // In the ruler's units, not in characters: 49 stands for seven characters.
    int indent;
    std::string text; // pieces joined
    bool operator==(const Line& other) const { return indent == other.indent && text == other.text; }
};

// Every line of the message, as the view reads them.
std::vector<Line> lines_of(AceDisplayFormatter& formatter)
{
    std::vector<Line> lines;
    // Makes the result independent of how far the formatter was read before; cloneStartsOver
    // passes in one that is already two lines down.
    formatter.reset();
    for (auto piece = formatter.nextLine(); piece; piece = formatter.nextLine()) {
        // The indent belongs to the line just begun, so it is read after nextLine().
        Line line{formatter.lineIndent(), piece->text};
        // A null here ends the line only; the outer loop decides whether another follows.
        while (auto more = formatter.nextItem())
            line.text += more->text;
        lines.push_back(line);
    }
    return lines;
}

// The lines as readable text, for failure messages.
QString shown(const std::vector<Line>& lines)
{
    QStringList out;
    for (const Line& line : lines)
        out << QString::number(line.indent) + QLatin1Char('|') + to_qstring(line.text);
    return out.join(QLatin1Char('\n'));
}

// Takes over the words. The constructor has no parameter for the index, so it is set afterwards;
// it becomes the number at the head of the first line.
AceMsg message(int index, std::unique_ptr<MsgWords> words, quint16 bccw, quint16 gap = 0)
{
    AceMsg result(std::move(words), bccw, gap);
    result.index = index;
    return result;
}

// Header "0007 А " is 7 bytes (command indent 49), "0007 " 5 (remark indent 35).
constexpr int kCommand = 49;
constexpr int kRemark = 35;

} // namespace

// The formatter gets its message, ruler, settings and ComConf by address, so the tests declare
// these before the formatter and they outlive it.
class TestBcFormatter : public QObject {
    Q_OBJECT

private slots:
    void commandWordText()
    {
        // The word splits into 5, 1, 5 and 5 bits from the top: 0x0843 is 00001 0 00010 00011,
        // hence 01-0-02-03. The fields are printed in decimal with two digits, except the single
        // bit.
        QCOMPARE(bc::draw::command_word_text(0x0843), std::string("(01-0-02-03)"));
        QCOMPARE(bc::draw::command_word_text(0xFFFF), std::string("(31-1-31-31)"));
        // A last field of zero is printed as it stands, 00, even where it means 32 words.
        QCOMPARE(bc::draw::command_word_text(0x2860), std::string("(05-0-03-00)"));
    }

    // Message 7 on channel A: exactly these Windows-1251 bytes and indents.
    void workedExample()
    {
        // The arguments are address, subaddress, word count and the T/R bit: 1 * 2048 + 2 * 32 + 3
        // = 0x0843.
        auto words = MsgWords::compose(1, 2, 3, 0);
        QCOMPARE(words->cmd(), quint16(0x0843));
        words->data()[0] = 0x1234;
        words->data()[1] = 0x00AB;
        words->data()[2] = 0xFFFF;
        // 0x0180 sets two bits: 0x0080 selects channel А, and 0x0100 brings the retry remark. The
        // gap of 100 gives the other remark; a gap of 0 gives none.
        const AceMsg msg = message(7, std::move(words), 0x0180, 100);
        BcSettings settings;
        settings.retryEnable = true;
        CharRuler ruler;
        AceDisplayFormatter formatter;
        formatter.setRuler(&ruler);
        formatter.setSettings(&settings);
        formatter.setMessage(&msg);
        // The escapes state the output bytes directly, so this test does not depend on the
        // cp1251() conversion. The order also matters: header, format name, gap remark, retry
        // remark, data.
        const std::vector<Line> expected = {{0, "0007 \xC0 0843 (01-0-02-03)"},
                                            {kCommand, "\xCA\xD8\xCE\xD3"},
                                            {kRemark, "* \xC8\xCD\xD2\xC5\xD0\xC2\xC0\xCB 100 \xCC\xCA\xD1"},
                                            {kRemark, "* \xC2\xCF\xD1"},
                                            {kCommand, "1234 00AB FFFF"}};
        const std::vector<Line> lines = lines_of(formatter);
        QVERIFY2(lines == expected, qPrintable(shown(lines)));
        // Read after the last line, where a data row too long for the view would continue below
        // its own start.
        QCOMPARE(formatter.wrapIndent(), kCommand);
    }

    // The first line comes in three pieces: header, hexadecimal word (attr 1), decoded word.
    void firstLinePieces()
    {
        const AceMsg msg = message(7, MsgWords::compose(1, 2, 3, 0), 0x0080);
        AceDisplayFormatter formatter;
        formatter.setMessage(&msg);
        auto header = formatter.nextLine();
        auto hex = formatter.nextItem();
        auto decoded = formatter.nextItem();
        QCOMPARE(header->attr, 0);
        // The space after the word belongs to this piece, so it carries attribute 1 as well.
        QCOMPARE(hex->text, std::string("0843 "));
        QCOMPARE(hex->attr, 1);
        QCOMPARE(decoded->text, std::string("(01-0-02-03)"));
        QCOMPARE(decoded->attr, 0);
        // Asked twice on purpose: at the end of a line nextItem() has to stay null and not run on
        // into the next line.
        QVERIFY(!formatter.nextItem());
        QVERIFY(!formatter.nextItem());
        QCOMPARE(formatter.lineIndent(), 0);
        QCOMPARE(formatter.wrapIndent(), 0); // no ruler: indents stay 0
    }

    void messages_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<quint16>("first");
        QTest::addColumn<quint16>("second");
        QTest::addColumn<quint16>("bccw");
        QTest::addColumn<quint16>("gap");
        QTest::addColumn<int>("settings"); // -1 none, 0 retry disabled, 1 enabled
        QTest::addColumn<int>("groups");   // -1 no ComConf, 0 allowed, 1 not used
        QTest::addColumn<QByteArray>("expected"); // "indent|text" lines, UTF-8

        // A second command word makes this a transfer between two terminals. Bit 0x0080 is clear,
        // so the channel is Б, and no data line appears although the count is 3.
        QTest::newRow("RtToRt on B") << 12 << quint16(0x2843) << quint16(0x1C83) << quint16(0) << quint16(0) << -1 << -1
                                     << QByteArray("0|0012 Б 2843 (05-0-02-03)\n49|1C83 (03-1-04-03)\n49|ОУОУ");
        // 0xF801 is 11111 0 00000 00001: address 31 is broadcast, and subaddress 0 makes the last
        // field a mode code, here 1.
        QTest::newRow("broadcast mode command")
            << 1 << quint16(0xF801) << quint16(0) << quint16(0x80) << quint16(0) << -1 << 0
            << QByteArray("0|0001 А F801 (31-0-00-01)\n49|КУ (ГРУППОВАЯ) “Синхронизация”");
        QTest::newRow("broadcast mode command, groups not used")
            << 1 << quint16(0xF801) << quint16(0) << quint16(0x80) << quint16(0) << -1 << 1
            << QByteArray("0|0001 А F801 (31-0-00-01)\n49|КУ “Синхронизация”");
        QTest::newRow("broadcast without ComConf") << 1 << quint16(0xF822) << quint16(0) << quint16(0x80) << quint16(0)
                                                   << -1 << -1 << QByteArray("0|0001 А F822 (31-0-01-02)\n49|КШОУ (ГРУППОВАЯ)\n49|0000 0000");
        // The word 0005 is put there by messages(), which writes 5 into the first data word when
        // there is one.
        QTest::newRow("mode code 17 with its data word")
            << 2 << quint16(0x1011) << quint16(0) << quint16(0x80) << quint16(0) << -1 << -1
            << QByteArray("0|0002 А 1011 (02-0-00-17)\n49|КУ “Синхронизация (с СД)”\n49|0005");
        QTest::newRow("mode code 16 transmits") << 2 << quint16(0x1410) << quint16(0) << quint16(0x80) << quint16(0) << -1
                                                << -1 << QByteArray("0|0002 А 1410 (02-1-00-16)\n49|КУ “Передать векторное слово”");
        QTest::newRow("mode code 17 sent with T/R 1: no word to show")
            << 2 << quint16(0x1411) << quint16(0) << quint16(0x80) << quint16(0) << -1 << -1
            << QByteArray("0|0002 А 1411 (02-1-00-17)\n49|КУ “Синхронизация (с СД)”");
        QTest::newRow("unknown mode code 9") << 2 << quint16(0x1409) << quint16(0) << quint16(0x80) << quint16(0) << -1
                                             << -1 << QByteArray("0|0002 А 1409 (02-1-00-09)\n49|КУ (неизвестная команда)");
        // 0x7EA0 is the channel bit 0x0080 plus seven mask bits, 0x7E00 and 0x0020, and so seven
        // names are listed.
        QTest::newRow("full mask") << 3 << quint16(0x0C21) << quint16(0) << quint16(0x7EA0) << quint16(0) << -1 << -1
                                   << QByteArray("0|0003 А 0C21 (01-1-01-01)\n49|ОУКШ\n35|* МАСКИРОВАТЬ ОШС, ЗО, РЕЗ, ПГК, "
                                                 "АЗ, НА, НОУ");
        // Only 0x0020 is set. The channel bit is clear, so the header shows Б.
        QTest::newRow("one mask bit") << 3 << quint16(0x0C21) << quint16(0) << quint16(0x0020) << quint16(0) << -1 << -1
                                      << QByteArray("0|0003 Б 0C21 (01-1-01-01)\n49|ОУКШ\n35|* МАСКИРОВАТЬ ПГК");
        QTest::newRow("retry disabled by the settings")
            << 3 << quint16(0x0C21) << quint16(0) << quint16(0x0180) << quint16(0) << 0 << -1
            << QByteArray("0|0003 А 0C21 (01-1-01-01)\n49|ОУКШ\n35|* ВПС (ОТКЛЮЧЕНО КОНФИГУРАЦИЕЙ)");
        // Without settings the formatter cannot tell that retries are disabled, so the remark
        // stays without the note in brackets.
        QTest::newRow("retry without settings") << 3 << quint16(0x0C21) << quint16(0) << quint16(0x0180) << quint16(0)
                                                << -1 << -1 << QByteArray("0|0003 А 0C21 (01-1-01-01)\n49|ОУКШ\n35|* ВПС");
        // The fifth digit makes the header 8 bytes long, which moves the command indent from 49 to
        // 8 * 7 = 56.
        QTest::newRow("five-digit index") << 12345 << quint16(0x0C21) << quint16(0) << quint16(0x80) << quint16(0) << -1
                                          << -1 << QByteArray("0|12345 А 0C21 (01-1-01-01)\n56|ОУКШ");
    }
    void messages()
    {
        QFETCH(int, index);
        QFETCH(quint16, first);
        QFETCH(quint16, second);
        QFETCH(quint16, bccw);
        QFETCH(quint16, gap);
        QFETCH(int, settings);
        QFETCH(int, groups);
        QFETCH(QByteArray, expected);
        auto words = MsgWords::from_words(first, second);
        // Mode codes without data, such as 0xF801, have no word to write to.
        if (words->data_count() > 0)
            words->data()[0] = 5;
        // The broadcast row expects "0000 0000", so the 5 just written is taken back.
        if (first == 0xF822)
            words->data()[0] = 0;
        const AceMsg msg = message(index, std::move(words), bccw, gap);
        BcSettings bc_settings;
        bc_settings.retryEnable = settings == 1;
        ComConf comconf;
        comconf.notUseGroupMsgs = groups == 1;
        CharRuler ruler;
        AceDisplayFormatter formatter;
        formatter.setRuler(&ruler);
        // -1 detaches the settings altogether, which differs from attached settings with retries
        // disabled.
        formatter.setSettings(settings < 0 ? nullptr : &bc_settings);
        formatter.setComConf(groups < 0 ? nullptr : &comconf);
        formatter.setMessage(&msg);
        QByteArray got;
        for (const Line& line : lines_of(formatter))
            got += QByteArray::number(line.indent) + '|' + QByteArray::fromStdString(line.text) + '\n';
        // Removes the line break after the last line, which the expected texts do not have.
        got.chop(1);
        // Expected texts are UTF-8; “ and ” are 0x93 and 0x94 in Windows-1251.
        const QByteArray wanted = QByteArray::fromStdString(cp1251(expected.constData()));
        QCOMPARE(got, wanted);
        // Both sides might lose the quotation marks in the same way and still compare equal, so
        // the two bytes are looked for explicitly.
        if (expected.contains("“"))
            QVERIFY(got.contains('\x93') && got.contains('\x94'));
    }

    void wordCountZeroShowsThirtyTwoWords()
    {
        // A word count field of 0 stands for 32 data words, which is why all 32 are filled below.
        auto words = MsgWords::compose(5, 3, 0, 0);
        for (int i = 0; i < 32; ++i)
            words->data()[i] = quint16(i);
        const AceMsg msg = message(0, std::move(words), 0x80);
        AceDisplayFormatter formatter;
        formatter.setMessage(&msg);
        const std::vector<Line> lines = lines_of(formatter);
        QCOMPARE(int(lines.size()), 3);
        QVERIFY(lines[0].text.find("-00)") != std::string::npos);
        // 32 words of four digits with 31 spaces between them: 32 * 5 - 1 = 159 characters.
        QCOMPARE(int(lines[2].text.size()), 32 * 5 - 1);
        // The last word is 31, or 001F, and has to end the line; this catches a list cut short or
        // shifted by one.
        QVERIFY(lines[2].text.rfind("001F") == lines[2].text.size() - 4);
    }

    // After the last line nextLine stays null until reset or a new message.
    void endIsSticky()
    {
        const AceMsg msg = message(0, MsgWords::compose(1, 1, 1, 1), 0x80);
        const AceMsg other = message(1, MsgWords::compose(2, 1, 1, 1), 0x80);
        AceDisplayFormatter formatter;
        formatter.setMessage(&msg);
        // A transmit command has no data to show beforehand, so only the header and the format
        // name remain.
        QCOMPARE(int(lines_of(formatter).size()), 2);
        QVERIFY(!formatter.nextLine());
        QVERIFY(!formatter.nextLine());
        QVERIFY(!formatter.nextItem());
        formatter.reset();
        QVERIFY(formatter.nextLine());
        while (formatter.nextLine()) {
        }
        // The formatter stands at its end here; attaching a message must rewind it without a call
        // of reset().
        formatter.setMessage(&other);
        auto header = formatter.nextLine();
        QVERIFY(header);
        QCOMPARE(header->text.substr(0, 4), std::string("0001"));

        // With no message attached both calls return null.
        AceDisplayFormatter empty;
        QVERIFY(!empty.nextLine());
        QVERIFY(!empty.nextItem());
    }

    // A clone keeps the attachments and starts from the top.
    void cloneStartsOver()
    {
        const AceMsg msg = message(7, MsgWords::compose(1, 2, 3, 0), 0x0180, 100);
        BcSettings settings; // retry disabled
        CharRuler ruler;
        AceDisplayFormatter formatter;
        formatter.setRuler(&ruler);
        formatter.setSettings(&settings);
        formatter.setMessage(&msg);
        formatter.nextLine();
        formatter.nextLine();
        auto copy = formatter.clone();
        // clone() returns a more general type, so the cast checks that the copy is a display
        // formatter before its lines are read.
        auto* display = dynamic_cast<AceDisplayFormatter*>(copy.get());
        QVERIFY(display);
        QVERIFY(lines_of(*display) == lines_of(formatter));
        QCOMPARE(lines_of(*display).at(3).text, cp1251("* ВПС (ОТКЛЮЧЕНО КОНФИГУРАЦИЕЙ)"));
    }
};

TAVRIN_TEST_MAIN(TestBcFormatter)
#include "tst_bc_formatter.moc"
