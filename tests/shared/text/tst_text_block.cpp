/*
 * Checks how a TextBlock wraps, indents and chops text with its format ranges, and that
 * draw_text_line() and draw_text_block() measure what they paint. The wrapping cases are table
 * rows: run_ops() plays a row's script on a fresh block, dump() turns the resulting lines into
 * strings, and these are compared with the expected ones. The drawing tests build their blocks
 * directly and compare rectangles, not pixels.
 */
#include "shared/text/draw_text.h"
#include "shared/text/text_block.h"
#include "tests/support/test_main.h"

#include <QFont>
#include <QImage>
#include <QPainter>

namespace {

// Runs a little script of block operations, one per entry:
//   "+text" append plain, "B:text" bold, "T:text" bold with a top rule, "R:text" red,
//   "n" newLine, "c" clear, "i3" setIndent(3) without refill, "I3" with refill, "x2" chop(2).
void run_ops(TextBlock& block, const QStringList& ops)
{
    for (const QString& op : ops) {
        // Every entry needs at least one character, as at(0) must not be called on an empty
        // string.
        const QChar code = op.at(0);
        // Skips the colon too, except after "+". The number operations have no colon and read
        // their value with mid(1) instead.
        const QString arg = op.mid(code == QLatin1Char('+') ? 1 : 2);
        if (code == QLatin1Char('+'))
            block.append(arg);
        else if (code == QLatin1Char('B'))
            block.append(arg, TextFormat(TextFormat::Bold, Qt::black));
        else if (code == QLatin1Char('T'))
            block.append(arg, TextFormat(TextFormat::Bold | TextFormat::TopRule, Qt::black));
        else if (code == QLatin1Char('R'))
            block.append(arg, TextFormat({}, Qt::red));
        else if (code == QLatin1Char('n'))
            block.newLine();
        else if (code == QLatin1Char('c'))
            block.clear();
        else if (code == QLatin1Char('i'))
            block.setIndent(op.mid(1).toInt(), false);
        else if (code == QLatin1Char('I'))
            block.setIndent(op.mid(1).toInt(), true);
        else if (code == QLatin1Char('x'))
            block.chop(op.mid(1).toInt());
        else
            QFAIL(qPrintable(QStringLiteral("unknown op ") + op));
    }
}

// "text|start,length,flags;..." per line; flags B bold, T top rule, C colour.
QStringList dump(const TextBlock& block)
{
    QStringList out;
    for (const TextBlock::Line& line : block.lines()) {
        QStringList ranges;
        for (const TextBlock::Range& r : line.ranges) {
            QString flags;
            // The letters are added in the fixed order B, T, C, so equal formats give equal
            // strings: bold with a top rule is "BT", never "TB".
            if (r.format.bold())
                flags += QLatin1Char('B');
            if (r.format.topRule())
                flags += QLatin1Char('T');
            if (r.format.colorSet())
                flags += QLatin1Char('C');
            ranges << QStringLiteral("%1,%2,%3").arg(r.start).arg(r.length).arg(flags);
        }
        // The bar is written even without ranges, so an empty line dumps as "|" and plain text as
        // "abc|".
        out << line.text + QLatin1Char('|') + ranges.join(QLatin1Char(';'));
    }
    return out;
}

} // namespace

// Qt Test runs the private slots as tests and calls operations() once for each row of
// operations_data(), pairing the two by the _data suffix.
class TextBlockTest : public QObject {
    Q_OBJECT

private slots:
    void newBlockHasOneEmptyLine()
    {
        TextBlock block(26);
        QCOMPARE(block.width(), 26);
        QCOMPARE(block.indent(), 0);
        QCOMPARE(dump(block), QStringList{QStringLiteral("|")});
    }

    void formatSetsColourFlagForAnyColourButBlack()
    {
        QVERIFY(!TextFormat().colorSet());
        QVERIFY(!TextFormat(TextFormat::Bold, Qt::black).colorSet());
        QVERIFY(TextFormat(TextFormat::Bold, Qt::blue).colorSet());
        // Clearing the top rule must leave the colour flag alone.
        TextFormat f(TextFormat::TopRule, Qt::red);
        f.setTopRule(false);
        QVERIFY(!f.topRule());
        QVERIFY(f.colorSet());
    }

    void operations_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<QStringList>("ops");
        // Expected lines in the format of dump(); columns of ranges count the indentation.
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<int>("indent");

        using L = QStringList;
        QTest::newRow("fits") << 10 << L{"i2", "+aaaa bbbb"} << L{"aaaa bbbb|"} << 2;
        QTest::newRow("break at the last blank within the width")
            << 10 << L{"i2", "+aaaa bbbb cccc"} << L{"aaaa bbbb|", "  cccc|"} << 2;
        QTest::newRow("blank exactly at the width is dropped")
            << 9 << L{"i2", "+aaaa bbbb cccc"} << L{"aaaa bbbb|", "  cccc|"} << 2;
        // The break drops just the blank at column 9; the one at column 10 follows the two blanks
        // of indentation, giving three before "cccc".
        QTest::newRow("second blank after the width starts the continuation")
            << 9 << L{"i2", "+aaaa bbbb  cccc"} << L{"aaaa bbbb|", "   cccc|"} << 2;
        // With nothing after the blank there is no break yet: the line keeps 10 characters at
        // width 9.
        QTest::newRow("one blank beyond the width keeps width+1")
            << 9 << L{"i2", "+aaaa bbbb "} << L{"aaaa bbbb |"} << 2;
        // Continuations count their indentation towards the width: 2 blanks and 3 letters fill the
        // 5 columns.
        QTest::newRow("word longer than the width is cut hard, again and again")
            << 5 << L{"i2", "+abcdefghijkl"} << L{"abcde|", "  fgh|", "  ijk|", "  l|"} << 2;
        QTest::newRow("comma break stays at the end of its line")
            << 6 << L{"i2", "+abcd,efg"} << L{"abcd,|", "  efg|"} << 2;
        QTest::newRow("comma exactly at the width starts the next line")
            << 6 << L{"i2", "+abcdef,gh"} << L{"abcdef|", "  ,gh|"} << 2;
        QTest::newRow("blanks before the break vanish")
            << 8 << L{"i2", "+ab   cdefghij"} << L{"ab|", "  cdefgh|", "  ij|"} << 2;
        // The blank at column 1 lies before the indent of 3, so it is no break point and the text
        // is cut at column 6.
        QTest::newRow("no break at or after the indentation cuts hard")
            << 6 << L{"i3", "+a bcdefghi"} << L{"a bcde|", "   fgh|", "   i|"} << 3;
        // The ruled range covers columns 5 to 13. The break at column 9 leaves 4 characters
        // behind, drops the blank and carries 4 on as bold only, from column 2.
        QTest::newRow("range crossing a break loses its rule on the continuation")
            << 9 << L{"i2", "+aaaa ", "T:bbbb cccc"} << L{"aaaa bbbb|5,4,BT", "  cccc|2,4,B"} << 2;
        QTest::newRow("range of only the dropped blank is removed")
            << 9 << L{"i2", "+aaaa bbbb", "R: ", "+cccc"} << L{"aaaa bbbb|", "  cccc|"} << 2;
        // In the unbroken text "cc" would start at column 10; after the break it starts at 2,
        // right behind the indentation.
        QTest::newRow("later ranges move to the continuation line")
            << 9 << L{"i2", "+aaaa bbbb ", "B:cc", "R:dd"} << L{"aaaa bbbb|", "  ccdd|2,2,B;4,2,C"} << 2;
        QTest::newRow("range before the break stays")
            << 10 << L{"i2", "B:aaaa", "+ bbbb cccc"} << L{"aaaa bbbb|0,4,B", "  cccc|"} << 2;
        // The range still says 3 characters although chop left one, so a range may reach past the
        // end of its text.
        QTest::newRow("newLine indents, chop leaves ranges")
            << 20 << L{"i4", "n", "R:abc", "x2"} << L{"|", "    a|4,3,C"} << 4;
        QTest::newRow("setIndent refill on a bare indentation line")
            << 20 << L{"I3", "I5", "+x"} << L{"     x|"} << 5;
        QTest::newRow("setIndent refill leaves a line with text")
            << 20 << L{"I2", "+x", "I4", "n"} << L{"  x|", "    |"} << 4;
        // After x1 the text is bare indentation again, but the leftover range alone keeps the
        // refill away.
        QTest::newRow("setIndent refill leaves a line with ranges")
            << 20 << L{"I2", "B:x", "x1", "I4", "n"} << L{"  |2,1,B", "    |"} << 4;
        QTest::newRow("setIndent refill leaves several lines")
            << 20 << L{"I2", "n", "I4"} << L{"  |", "  |"} << 4;
        QTest::newRow("setIndent without refill leaves the line")
            << 20 << L{"I2", "i4"} << L{"  |"} << 4;
        // The indent of 3 is remembered but not filled in: the line is empty until the next
        // newLine().
        QTest::newRow("clear leaves one empty line, the indent stays")
            << 20 << L{"i3", "n", "+abc", "c"} << L{"|"} << 3;
        QTest::newRow("newLine after clear indents again")
            << 20 << L{"i3", "n", "+abc", "c", "n"} << L{"|", "   |"} << 3;
    }

    void operations()
    {
        QFETCH(int, width);
        QFETCH(QStringList, ops);
        QFETCH(QStringList, lines);
        QFETCH(int, indent);
        TextBlock block(width);
        run_ops(block, ops);
        QCOMPARE(dump(block), lines);
        QCOMPARE(block.indent(), indent);
    }

    void measuringEqualsPainting()
    {
        TextBlock block(20);
        block.setIndent(3, false);
        // 29 characters at width 20 wrap after "text", so the ruled header also has a continuation
        // line.
        block.append(QStringLiteral("0001 : header text that wraps"),
                     TextFormat(TextFormat::Bold | TextFormat::TopRule, Qt::black));
        block.newLine();
        block.append(QStringLiteral("plain "));
        block.append(QStringLiteral("ABCD"), TextFormat(TextFormat::Bold, Qt::blue));
        block.append(QStringLiteral(" tail"));
        block.newLine();

        QFont font(QStringLiteral("Courier New"));
        // If the named family is not installed, the hint steers Qt to a typewriter font.
        font.setStyleHint(QFont::TypeWriter);
        font.setPointSize(10);
        QImage image(600, 400, QImage::Format_ARGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        const QPoint pos(4, 6);

        for (const TextBlock::Line& line : block.lines()) {
            // A null painter means measure only.
            const QRect measured = draw_text_line(nullptr, pos, font, line, block.width());
            QCOMPARE(draw_text_line(&painter, pos, font, line, block.width()), measured);
            QCOMPARE(measured.topLeft(), pos);
            QVERIFY(measured.height() > 0);
            QCOMPARE(measured.width() > 0, !line.text.isEmpty());
        }
        // Runs one past the last line, and the counts include 0 and more lines than remain, so
        // empty and cut-off selections are compared too.
        for (int first = 0; first <= block.lines().size(); ++first) {
            for (int count = 0; count <= 3; ++count) {
                const QRect measured = draw_text_block(nullptr, pos, font, block, first, count);
                QCOMPARE(draw_text_block(&painter, pos, font, block, first, count), measured);
            }
        }
    }

    void blockRectangleCoversItsLines()
    {
        TextBlock block(10);
        block.append(QStringLiteral("short"));
        block.newLine();
        block.append(QStringLiteral("longer one"), TextFormat(TextFormat::Bold, Qt::black));
        block.newLine();

        QFont font(QStringLiteral("Courier New"));
        const QFontMetrics fm(font);
        const QPoint pos(10, 20);
        // A count of 100 asks for more than the three lines there are.
        const QRect all = draw_text_block(nullptr, pos, font, block, 0, 100);
        QCOMPARE(all.topLeft(), pos);
        // The empty last line takes up height as well, hence three line spacings.
        QVERIFY(all.height() >= 3 * fm.lineSpacing());

        int widest = 0;
        for (const TextBlock::Line& line : block.lines())
            widest = qMax(widest, draw_text_line(nullptr, pos, font, line, 10).width());
        // The block is as wide as its widest line.
        QCOMPARE(all.width(), widest);

        const QRect skipped = draw_text_block(nullptr, pos, font, block, 1, 1);
        QCOMPARE(skipped.width(), draw_text_line(nullptr, pos, font, block.lines().at(1), 10).width());
        // A skipped line must not add to the height.
        QVERIFY(skipped.height() >= fm.lineSpacing() && skipped.height() < all.height());

        const QRect none = draw_text_block(nullptr, pos, font, block, 3, 5);
        QCOMPARE(none.height(), 0);
        QCOMPARE(none.width(), 0);
    }
};

// The .moc include below is needed because the Q_OBJECT class is declared in a .cpp file.
TAVRIN_TEST_MAIN(TextBlockTest)
#include "tst_text_block.moc"
