// A project the program wrote itself, with three stored configurations (a controller that
// sends 2822 1111 2222 to terminal 5, left running; a second controller with 2843 3333 4444
// 5555, left closed, whose block the program never touches; and terminal 5, left running),
// damaged in an editor in one place and started by the real program on the emulated bus with
// a script that runs the devices the project opens again. Judged by the bus's own record, the
// program's log and the project's bytes after the run: damage that one block confines takes
// that block alone (the log names it) and never one after it, whatever it leaves open; a block
// with its own end tag stays on disk as it was written, and the program stores nothing over
// it; damage no block confines, or an entity nobody defined, refuses the project with the
// place, leaving the file as it was.

#include "tests/framework/gui/main/three_block_project.h"
#include "tests/support/test_main.h"

#include <QTemporaryDir>
#include <QTextCodec>

using fixture::file_bytes;
using fixture::kAnswer;
using fixture::kController;
using fixture::kSent;
using fixture::kTerminal;
using fixture::write_file;

namespace {

QByteArray damaged(const QByteArray& bytes, const QByteArray& from, const QByteArray& to, const QByteArray& after = {})
{
    return fixture::replaced_once(bytes, from, to, after);
}

QByteArray id_of(const QString& key)
{
    return "id=\"" + key.toUtf8() + '"';
}

// The line of `bytes` that holds `at`, counted from 1.
int line_of(const QByteArray& bytes, int at)
{
    return bytes.left(at).count('\n') + 1;
}

// The number of the configuration that the project's record of `adapter` names, read from its
// text: a file that keeps a damaged block is read by no XML reader.
QString record_confno(const QByteArray& project, const QString& adapter)
{
    const int record = project.indexOf("\"dev." + adapter.toUtf8() + '/');
    if (record < 0)
        return QString();
    const int start = project.indexOf("<confno>", record) + int(qstrlen("<confno>"));
    return QString::fromLatin1(project.mid(start, project.indexOf('<', start) - start));
}

} // namespace

class DamagedProjectBlocksTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void damage_takes_no_intact_block_data();
    void damage_takes_no_intact_block();

private:
    QString path(const QString& name) const { return dir_.filePath(name); }

    QTemporaryDir dir_;
    fixture::ThreeBlockProject made_;
    const QByteArray& saved_ = made_.saved; // the project as the program wrote it
    const QByteArray& controller_ = made_.controller_block; // the blocks in it, in their order in the file
    const QByteArray& closed_ = made_.closed_block;
    const QByteArray& terminal_ = made_.terminal_block;
    const QString& controller_key_ = made_.controller_key;
    const QString& closed_key_ = made_.closed_key;
    const QString& terminal_key_ = made_.terminal_key;
    QByteArray touched_; // the project with the terminal's block touched up by hand
};

void DamagedProjectBlocksTest::initTestCase()
{
    QVERIFY(dir_.isValid());
    QVERIFY(made_.make(dir_.path()));
    QVERIFY(closed_.contains("3333 4444 5555"));

    // Comments, CDATA sections and processing instructions carry nothing, whatever they hold.
    QByteArray touched = damaged(terminal_, "<description>",
                                 "<!-- terminal 5, once </CONFIGURATION> <CONFIGURATION id=\"old\"> -->\n"
                                 "<?note terminal 5?>\n<description>");
    touched = damaged(touched, "<name></name>", "<name><![CDATA[T5 </CONFIGURATION>]]></name>");
    QVERIFY(!touched.isEmpty());
    touched_ = damaged(saved_, terminal_, touched);
}

void DamagedProjectBlocksTest::damage_takes_no_intact_block_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("sent");        // the controller's message on the bus, with the answer; empty: none
    QTest::addColumn<QByteArrayList>("kept"); // blocks the program does not store, on disk after the run once, byte for byte
    QTest::addColumn<QStringList>("gone");    // keys no block on disk holds after the run
    QTest::addColumn<int>("blocks");          // blocks on disk after the run
    QTest::addColumn<QString>("stored_as");   // "adapter.number": a device opened without its block stored so
    QTest::addColumn<QString>("logged");      // what the log says; empty: nothing of a stored configuration
    QTest::addColumn<QString>("refusal");     // the project is refused with this reason; empty: it opens
    QTest::addColumn<QStringList>("twice");   // keys of a device the project opens again that stand twice on disk

    const QString answered = QLatin1String(kSent) + QLatin1String(kAnswer);
    const QString unanswered = QLatin1String(kSent);
    const QString kept = QStringLiteral("the stored configuration \"%1\" is not well-formed XML");
    const QString place = QStringLiteral("файл проекта поврежден: ошибка в строке %1");

    // The project with one block damaged, and that block as the file holds it.
    struct Damage {
        QByteArray bytes;
        QByteArray block;
    };
    const auto in = [&](const QByteArray& block, const QByteArray& from, const QByteArray& to) {
        const QByteArray changed = damaged(block, from, to);
        return Damage{changed.isEmpty() ? QByteArray() : damaged(saved_, block, changed), changed};
    };
    const auto row = [&](const char* name, const QByteArray& bytes, const QString& sent, const QByteArrayList& on_disk,
                         const QStringList& gone, int blocks, const QString& stored_as, const QString& logged,
                         const QString& refusal = QString(), const QStringList& twice = QStringList()) {
        QVERIFY2(!bytes.isEmpty() && !on_disk.contains(QByteArray()), name);
        QTest::newRow(name) << bytes << sent << on_disk << gone << blocks << stored_as << logged << refusal << twice;
    };
    const auto closed_damaged = [&](const char* name, const Damage& damage, const QString& logged) {
        row(name, damage.bytes, answered, {damage.block}, {}, 3, QString(), logged);
    };

    // The controls: the project as the program wrote it, and with the terminal's block touched
    // up by hand.
    row("as saved", saved_, answered, {closed_}, {}, 3, QString(), QString());
    row("the terminal's block holding a sound comment, CDATA section and processing instruction", touched_, answered,
        {closed_}, {}, 3, QString(), QString());

    // Damage inside the closed controller's block, which has its own end tag: the block alone
    // is not read, and stays on disk as it was written.
    const QString closed_kept = kept.arg(closed_key_);
    closed_damaged("an inner end tag misspelt in the closed block", in(closed_, "</cmd>", "</cmdd>"), closed_kept);
    const Damage entity = in(closed_, "</cmd>", "&bogus;</cmd>");
    closed_damaged("an undefined entity in the closed block", entity,
                   closed_kept + QStringLiteral(" (line %1: ").arg(line_of(entity.bytes, entity.bytes.indexOf("&bogus;"))));

    // A construct left open inside the closed block ends with the block: the terminal's block
    // after it is read, also where it holds a sound construct of the same kind that would
    // close the one left open.
    const QByteArray frame = "<FRAME TYPE=\"BC\">";
    closed_damaged("a double quote left open in the closed block", in(closed_, frame, "<FRAME TYPE=\"BC>"),
                   closed_kept);
    closed_damaged("a single quote left open in the closed block", in(closed_, frame, "<FRAME TYPE='BC>"),
                   closed_kept);
    closed_damaged("a tag left open in the closed block", in(closed_, frame, "<FRAME TYPE=\"BC\""), closed_kept);
    const auto touched_closed_damaged = [&](const char* name, const QByteArray& left_open) {
        const QByteArray block = damaged(closed_, frame, frame + left_open);
        row(name, damaged(touched_, closed_, block), answered, {block}, {}, 3, QString(), closed_kept);
    };
    touched_closed_damaged("a comment left open in the closed block", "<!-- left open");
    touched_closed_damaged("a CDATA section left open in the closed block", "<![CDATA[left open");
    touched_closed_damaged("a processing instruction left open in the closed block", "<?left open");
    touched_closed_damaged("a document type left open in the closed block", "<!DOCTYPE FRAME [");
    touched_closed_damaged("an entity declaration left open in the closed block", "<!ENTITY open \"left");
    // Inner tags misspelt or doubled: the block has its own end tag all the same.
    closed_damaged("an inner start tag misspelt in the closed block", in(closed_, "<sequence>", "<sequnce>"),
                   closed_kept);
    closed_damaged("an inner end tag doubled in the closed block",
                   in(closed_, "</sequence>", "</sequence></sequence>"), closed_kept);
    // The block's key lost its closing quote: the block stays as it was written.
    const QByteArray start_tag = closed_.left(closed_.indexOf('>') + 1);
    const QByteArray id = id_of(closed_key_);
    const QByteArray open_id = id.left(id.size() - 1);
    closed_damaged("the closed block's key without its closing quote, the key last",
                   in(closed_, start_tag, "<CONFIGURATION MODE=\"BC\" " + open_id + '>'), closed_kept);
    closed_damaged("the closed block's key without its closing quote, the key first",
                   in(closed_, start_tag, "<CONFIGURATION " + open_id + " MODE=\"BC\">"), closed_kept);

    // Damage inside the block of a device the project opens again: the device opens without
    // it, and what it stores goes under the next free number, which the project's counter
    // holds; the block stays as it was written.
    const QByteArray counter = saved_.mid(saved_.indexOf("<freeconfno>") + int(qstrlen("<freeconfno>")));
    const QString next = QString::fromLatin1(counter.left(counter.indexOf('<')));
    const QString controller_next = QLatin1String(kController) + QLatin1Char('.') + next;
    const QString terminal_next = QLatin1String(kTerminal) + QLatin1Char('.') + next;
    const Damage quote = in(controller_, frame, "<FRAME TYPE=\"BC>");
    row("a double quote left open in the controller's block", quote.bytes, QString(), {quote.block, closed_}, {}, 4,
        controller_next, kept.arg(controller_key_));
    const Damage command = in(controller_, "<cmd>", "<cmdd>");
    row("an inner start tag misspelt in the controller's block", command.bytes, QString(), {command.block, closed_}, {},
        4, controller_next, kept.arg(controller_key_));
    const Damage address = in(terminal_, "<rtAddr>", "<rtAddrr>");
    row("an inner start tag misspelt in the terminal's block", address.bytes, unanswered, {address.block, closed_}, {},
        4, terminal_next, kept.arg(terminal_key_));
    // The counter edited down to the damaged block's number, the highest the file holds: the
    // number is not handed out again.
    const QString terminal_number = terminal_key_.section(QLatin1Char('.'), -1);
    QVERIFY(terminal_number.toInt() + 1 == next.toInt());
    row("an inner start tag misspelt in the terminal's block, the counter edited down to its number",
        damaged(address.bytes, "<freeconfno>" + next.toLatin1(), "<freeconfno>" + terminal_number.toLatin1()), unanswered,
        {address.block, closed_}, {}, 4, terminal_next, kept.arg(terminal_key_));

    // The closed block loses its end tag: it alone is not read, and stays on disk up to where the
    // next block starts.
    const auto without_blanks_after = [](QByteArray block) {
        while (block.endsWith(' ') || block.endsWith('\n'))
            block.chop(1);
        return block;
    };
    const Damage misspelt_end = in(closed_, "</CONFIGURATION>", "</CONFIGURATON>");
    closed_damaged("the closed block's end tag misspelt", misspelt_end, closed_kept);
    const Damage no_end = in(closed_, "</CONFIGURATION>", "");
    row("the closed block's end tag deleted", no_end.bytes, answered, {without_blanks_after(no_end.block)}, {}, 3,
        QString(), closed_kept);

    // A `<`, a comment, a processing instruction or a tag typed into the closed block's start
    // tag before its key: the block is kept under its key.
    for (const char* typed : {"<", "<!--", "<?x ?>", "<x>"}) {
        const Damage broken = in(closed_, ' ' + id_of(closed_key_), QByteArray(" ") + typed + ' ' + id_of(closed_key_));
        closed_damaged(qPrintable(QStringLiteral("'%1' typed into the closed block's start tag before its key")
                                      .arg(QLatin1String(typed))),
                       broken, closed_kept);
    }
    // The closed block's start tag misspelt: the sound controller's block before it is read all
    // the same, and what stood there stays on disk in its place.
    const QString between = QStringLiteral("is no configuration that reads (\"%1\")");
    for (const char* misspelt : {"<CONFIGURATON", "<!CONFIGURATION", "< CONFIGURATION", "CONFIGURATION"}) {
        const Damage start = in(closed_, "<CONFIGURATION", misspelt);
        row(qPrintable(QStringLiteral("the closed block's start tag spelt '%1'").arg(QLatin1String(misspelt))),
            start.bytes, answered, {start.block}, {}, 2, QString(), between.arg(closed_key_));
    }
    // A stray end tag right after the terminal's own: the terminal reads, and the stray tag stays
    // where it stood, after the block.
    const QString stray_kept = QStringLiteral("what stands between the stored configurations at line");
    row("a stray end tag right after the terminal's block", damaged(saved_, terminal_, terminal_ + "</CONFIGURATION>"),
        answered, {"</CONFIGURATION>\n    </sequence>", closed_}, {}, 3, QString(), stray_kept);
    // A sound CDATA section between blocks holding an end tag, the closed block damaged.
    const QByteArray cdata = "\n    <![CDATA[ </CONFIGURATION> ]]>";
    const Damage inner_end = in(closed_, "</cmd>", "</cmdd>");
    row("a CDATA section holding an end tag after the controller's block, the closed block damaged",
        damaged(inner_end.bytes, controller_, controller_ + cdata), answered, {inner_end.block}, {}, 3, QString(),
        closed_kept);
    row("a CDATA section holding an end tag after the damaged closed block",
        damaged(inner_end.bytes, inner_end.block, inner_end.block + cdata), answered, {inner_end.block}, {}, 3,
        QString(), closed_kept);

    // A value of a description that does not read refuses that stored configuration alone, in a
    // well-formed project too: it is kept as it stands, and the device that used it opens with a
    // new configuration.
    const QString not_read = QStringLiteral("the stored configuration \"%1\" does not read");
    const auto with_value = [&](const QByteArray& block, const QByteArray& element, const QByteArray& value) {
        const int start = block.indexOf("<" + element + ">", block.indexOf("<description>"));
        const int end = block.indexOf("</" + element + ">", start);
        return QByteArray(block).replace(start, end - start, "<" + element + ">" + value);
    };
    const auto closed_value = [&](const char* name, const QByteArray& block) {
        row(name, damaged(saved_, closed_, block), answered, {block}, {}, 3, QString(), not_read.arg(closed_key_));
    };
    closed_value("a word for the closed block's terminal address in its description", with_value(closed_, "rt", "six"));
    closed_value("a word for the closed block's number in its description", with_value(closed_, "confno", "x"));
    closed_value("text among the elements of the closed block's description", damaged(closed_, "</name>", "</name>?>"));
    const QByteArray terminal_value = with_value(terminal_, "rt", "six");
    row("a word for the terminal's address in its description", damaged(saved_, terminal_, terminal_value), unanswered,
        {terminal_value, closed_}, {}, 4, terminal_next, not_read.arg(terminal_key_));
    // The same word in the body of the closed block, which nothing reads (a control).
    const QByteArray body_value = damaged(closed_, "<cmd>2843</cmd>", "<cmd>six</cmd>");
    row("a word for a command word in the closed block's body", damaged(saved_, closed_, body_value), answered,
        {body_value}, {}, 3, QString(), QString());

    // The encoding is the project's, outside the blocks: one byte of a two-byte letter left alone
    // in the closed block damages that block only.
    const QByteArray lone_byte = damaged(closed_, "<name></name>", "<name>\xD0\x9A\xD0</name>");
    closed_damaged("a lone byte of a letter in the closed block", {damaged(saved_, closed_, lone_byte), lone_byte},
                   closed_kept);
    // A project in Windows-1251 throughout still reads, and is written back in UTF-8 (a control).
    row("the project in Windows-1251", QTextCodec::codecForName("Windows-1251")->fromUnicode(QString::fromUtf8(saved_)),
        answered, {closed_}, {}, 3, QString(), QString());

    // A construct left open in one block that a later block closes (a name such as «КШ-->ОУ5»):
    // it takes nothing past its block, neither the blocks between nor the later block. (The
    // terminal's block is stored again as the program ends: the bus shows it was read.)
    const auto with_name = [&](const QByteArray& block, const QByteArray& name) {
        return damaged(block, "<name></name>", "<name>" + name + "</name>");
    };
    const QByteArray arrow = "\xD0\x9A\xD0\xA8-->\xD0\x9E\xD0\xA3" "5"; // КШ-->ОУ5
    const QByteArray description = "<description>";
    const auto closed_later = [&](const char* name, const QByteArray& left_open, const QByteArray& terminal_name) {
        const QByteArray block = damaged(closed_, description, description + left_open);
        const QByteArray terminal = with_name(terminal_, terminal_name);
        const QByteArray bytes = damaged(damaged(saved_, closed_, block), terminal_, terminal);
        row(name, bytes, answered, {block}, {}, 3, QString(), closed_kept);
    };
    row("the terminal's name holding '-->' (a control)", damaged(saved_, terminal_, with_name(terminal_, arrow)), answered,
        {closed_}, {}, 3, QString(), QString());
    closed_later("a comment left open in the closed block, the terminal's name closing it", "<!-- open", arrow);
    closed_later("a processing instruction left open in the closed block, the terminal's name closing it", "<?pi",
                 "A?>B");
    closed_later("a comment left open in the closed block, a CDATA section in the terminal's name closing it",
                 "<!-- open", "<![CDATA[A-->B]]>");
    {
        const QByteArray block = damaged(controller_, description, description + "<!-- open");
        const QByteArray terminal = with_name(terminal_, arrow);
        row("a comment left open in the controller's block, the terminal's name closing it past the closed block",
            damaged(damaged(saved_, controller_, block), terminal_, terminal), QString(), {block, closed_}, {},
            4, controller_next, kept.arg(controller_key_));
    }

    // A project that reads as XML is read so: a document type with an internal part, a name
    // holding what opens a CDATA section or a processing instruction and a block's end tag.
    const QByteArray root = "<TAVRIN_WORKSPACE>";
    const QByteArray doctype = "<!DOCTYPE TAVRIN_WORKSPACE []>\n";
    const QByteArray cdata_name = "<![CDATA[see <![CDATA[ and </CONFIGURATION> here]]>";
    const QByteArray pi_name = "<?note see <? and </CONFIGURATION> here?>";
    for (const QByteArray& name : {cdata_name, pi_name}) {
        const QByteArray block = with_name(closed_, name);
        const QByteArray touched = damaged(damaged(saved_, closed_, block), root, doctype + root);
        row(qPrintable(QStringLiteral("a document type, the closed block's name holding %1").arg(QString::fromUtf8(name))),
            touched, answered, {block}, {}, 3, QString(), QString());
        // The same name in the terminal's block, without the document type, another block
        // damaged: the project opens.
        const QByteArray terminal = with_name(terminal_, name);
        const Damage inner = in(closed_, "</cmd>", "</cmdd>");
        row(qPrintable(QStringLiteral("the terminal's name holding %1, the closed block damaged").arg(QString::fromUtf8(name))),
            damaged(inner.bytes, terminal_, terminal), answered, {inner.block},
            {}, 3, QString(), closed_kept);
    }

    // Two blocks of one key: the one that reads is read, and the damaged one stays on disk.
    const QByteArray copy = damaged(terminal_, "<rtAddr>", "<rtAddrr>");
    row("a damaged copy of the terminal's block before it", damaged(saved_, terminal_, copy + "\n" + terminal_),
        answered, {copy, closed_}, {}, 4, QString(), kept.arg(terminal_key_), QString(), {terminal_key_});
    row("a damaged copy of the terminal's block after it", damaged(saved_, terminal_, terminal_ + "\n" + copy),
        answered, {copy, closed_}, {}, 4, QString(), kept.arg(terminal_key_), QString(), {terminal_key_});

    // Stray end tags inside a block that has its own: damage of that block alone.
    for (const char* stray : {"</configurations>", "</TAVRIN_WORKSPACE>", "</CONFIGURATION>"}) {
        const Damage end = in(closed_, "</cmd>", QByteArray("</cmd>") + stray);
        closed_damaged(qPrintable(QStringLiteral("a stray %1 inside the closed block").arg(QLatin1String(stray))), end,
                       closed_kept);
    }
    // Its end tag doubled: the block reads with the first, and the second stays after it.
    const Damage doubled = in(closed_, "</CONFIGURATION>", "</CONFIGURATION></CONFIGURATION>");
    row("the closed block's end tag doubled", doubled.bytes, answered, {closed_ + "\n</CONFIGURATION>"}, {}, 3, QString(),
        stray_kept);

    // Markup between blocks is damage no block confines.
    // The reader stops where the tag "<x" cannot go on: at the '<' on the line after it.
    const int stray_line = line_of(saved_, saved_.indexOf(closed_));
    row("a stray '<x' between the blocks", damaged(saved_, closed_, "<x\n    " + closed_), QString(), {}, {}, 0, QString(),
        QString(), place.arg(stray_line + 1));
    row("a stray '<1' between the blocks", damaged(saved_, closed_, "<1\n    " + closed_), QString(), {}, {}, 0, QString(),
        QString(), place.arg(stray_line));
    row("a comment left open between the blocks", damaged(saved_, closed_, "<!-- left open\n    " + closed_), QString(),
        {}, {}, 0, QString(), QString(), QStringLiteral("файл проекта поврежден"));
    // An entity nobody defined, in the device records.
    QByteArray named = saved_;
    named.replace("<user-defined-name></user-defined-name>",
                  "<user-defined-name>\xD0\xA1\xD1\x82\xD0\xB5\xD0\xBD\xD0\xB4 &laquo;1&raquo;</user-defined-name>");
    row("device names with an undefined entity", named, QString(), {}, {}, 0, QString(), QString(),
        place.arg(line_of(named, named.indexOf("&laquo;"))));
    QByteArray alone = saved_;
    alone.replace("<user-defined-name></user-defined-name>", "<user-defined-name>&co;</user-defined-name>");
    row("device names an undefined entity alone", alone, QString(), {}, {}, 0, QString(), QString(),
        place.arg(line_of(alone, alone.indexOf("&co;"))));
}

void DamagedProjectBlocksTest::damage_takes_no_intact_block()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, sent);
    QFETCH(QByteArrayList, kept);
    QFETCH(QStringList, gone);
    QFETCH(int, blocks);
    QFETCH(QString, stored_as);
    QFETCH(QString, logged);
    QFETCH(QString, refusal);
    QFETCH(QStringList, twice);

    const QString project = path(QStringLiteral("damaged.mkows"));
    QVERIFY(write_file(project, bytes));
    const fixture::ProjectRun ran = made_.run(project);
    const QString log = QString::fromUtf8(ran.log);

    if (!refusal.isEmpty()) {
        QVERIFY2(ran.status != 0, ran.printed.constData());
        QVERIFY2(QString::fromUtf8(ran.printed).contains(refusal), ran.printed.constData());
        // An entity is named in the reader's words that follow the place.
        for (const char* entity : {"laquo", "co"})
            if (bytes.contains(QByteArray("&") + entity + ';'))
                QVERIFY2(ran.printed.contains(QByteArray("\xC2\xAB") + entity + "\xC2\xBB") ||
                             ran.printed.contains(QByteArray("'") + entity + "'"),
                         ran.printed.constData());
        QVERIFY2(log.contains(refusal), qPrintable(log));
        QVERIFY(ran.sent.empty());
        QCOMPARE(file_bytes(project), bytes); // refused, and never changed
        return;
    }
    QVERIFY2(ran.status == 0 && ran.printed.contains("ran"), ran.printed.constData());
    // The controller's frame as the bus carried it: with terminal 5's answer when the
    // terminal read its configuration.
    QCOMPARE(fixture::bus_words(ran.sent), sent.isEmpty() ? QStringList() : QStringList{sent});
    // The log names the damaged block, and no other.
    if (logged.isEmpty())
        QVERIFY2(!log.contains(QStringLiteral("stored configuration")), qPrintable(log));
    else
        QVERIFY2(log.contains(logged), qPrintable(log));
    for (const QString& key : {controller_key_, closed_key_, terminal_key_})
        if (!logged.contains(key))
            QVERIFY2(!log.contains(QLatin1Char('"') + key + QLatin1Char('"')), qPrintable(log));

    const QByteArray saved = file_bytes(project);
    for (const QByteArray& block : kept)
        QVERIFY2(saved.count(block) == 1, block.left(200).constData());
    // The key of each device the project opens again stands once: on its configuration, stored
    // again as the program ends, or on its damaged block as the file held it.
    for (const QString& key : {controller_key_, terminal_key_})
        QCOMPARE(saved.count(id_of(key)), gone.contains(key) ? 0 : twice.contains(key) ? 2 : 1);
    for (const QString& key : gone)
        QVERIFY2(!saved.contains(key.toUtf8()), qPrintable(key));
    QCOMPARE(saved.count("<CONFIGURATION"), blocks);
    if (!stored_as.isEmpty()) {
        // Its configuration is stored under a number no block of the file held, and its record
        // no longer names the damaged block.
        QVERIFY2(saved.contains('.' + stored_as.toUtf8() + '"'), qPrintable(stored_as));
        const QString adapter = stored_as.section(QLatin1Char('.'), 0, 0);
        QVERIFY(record_confno(bytes, adapter) != QLatin1String("-1"));
        QVERIFY(record_confno(saved, adapter) != record_confno(bytes, adapter));
    }
}

TAVRIN_TEST_MAIN(DamagedProjectBlocksTest)
#include "tst_damaged_project_blocks.moc"
