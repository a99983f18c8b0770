/*
 * Checks how a BC frame and a whole BC configuration are written to files and read back. The
 * naming tests need no disk; the others work in a temporary folder that is removed when the test
 * ends. A frame or configuration is filled, saved and loaded into an object that already has other
 * content, so that a load which merges or does nothing is noticed. The refusal tests take a copy
 * as XML before the load and compare it afterwards, because a failed load must change nothing.
 */
#include "framework/core/base/text.h"
#include "framework/io/archive.h"
#include "framework/io/project/config_file.h"
#include "modules/bc/bc_config.h"
#include "modules/bc/bc_controllers.h"
#include "modules/bc/bc_files.h"
#include "tests/support/files.h"
#include "tests/support/test_main.h"
#include "tests/support/xml.h"

#include <QSignalSpy>
#include <QTemporaryDir>

#include <ostream>

using bc::AceMsg;
using bc::MsgWords;

namespace {

using fixture::xml_of;

// BC→RT with data, RT→BC with a gap, RT→RT.
void fill_frame(BcFrame& frame)
{
    // Only words 0 and 2 are set, so a reader that stops early or shifts the data is noticed by
    // the word at position 2. They have to be set before the object is moved into the message
    // below.
    auto words = MsgWords::compose(5, 1, 3, 0);
    words->data()[0] = 0x1111;
    words->data()[2] = 0x3333;
    frame_insert_message(frame.messages, frame.messages.end(), AceMsg(std::move(words), 0x0080, 0));
    frame_insert_message(frame.messages, frame.messages.end(), AceMsg(MsgWords::compose(6, 2, 4, 1), 0x0180, 1000));
    frame_insert_message(frame.messages, frame.messages.end(),
                         AceMsg(MsgWords::compose_rt_to_rt(3, 2, 31, 4, 0), 0x0080, 12));
}

// Collects the numbers stored in the messages, so the tests can check that they run from 0 without
// a break and agree with the list order.
std::vector<int> indexes(const BcMessageList& list)
{
    std::vector<int> result;
    for (const AceMsg& message : list)
        result.push_back(message.index);
    return result;
}

QString what_of(const std::exception& error)
{
    return to_qstring(error.what());
}

} // namespace

class TestBcFiles : public QObject {
    Q_OBJECT

private slots:
    // Two results are decided separately: the file name gets a suffix only if it has none, and the
    // form, text or XML, depends on the chosen filter.
    void frameExportTarget_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QString>("file");
        QTest::addColumn<bool>("text");
        const QString frames = "Кадры КШ (*.bcfrm)";
        const QString texts = "Текстовые файлы (*.txt)";
        const QString all = "Все файлы (*.*)";
        QTest::newRow("frame filter") << "/d/plan" << frames << "/d/plan.bcfrm" << false;
        QTest::newRow("text filter") << "/d/plan" << texts << "/d/plan.txt" << true;
        // The user's own suffix stays, and the content is text all the same, because the filter
        // decides the form.
        QTest::newRow("text filter, own suffix") << "/d/plan.xml" << texts << "/d/plan.xml" << true;
        // The reverse case: a .txt name under the general filter does not select the text form.
        QTest::newRow("all files, .txt name") << "/d/plan.txt" << all << "/d/plan.txt" << false;
        QTest::newRow("all files, no suffix") << "/d/plan" << all << "/d/plan" << false;
        // The suffix is looked for in the file name only. Taking the last dot of the whole path
        // would find ".2/plan" and add nothing.
        QTest::newRow("dot in the folder only") << "/d/v1.2/plan" << frames << "/d/v1.2/plan.bcfrm" << false;
        // A dot with nothing after it is no suffix, and it is not doubled: the result is plan.txt
        // and not plan..txt.
        QTest::newRow("trailing dot") << "/d/plan." << texts << "/d/plan.txt" << true;
    }
    void frameExportTarget()
    {
        QFETCH(QString, name);
        QFETCH(QString, filter);
        QFETCH(QString, file);
        QFETCH(bool, text);
        const bc::FrameExportTarget target = bc::frame_export_target(name, filter);
        QCOMPARE(target.file_name, file);
        QCOMPARE(target.form == bc::FrameForm::Text, text);
    }

    void configExportName()
    {
        QCOMPARE(bc::config_export_name("/d/cfg"), QStringLiteral("/d/cfg.bccfg"));
        QCOMPARE(bc::config_export_name("/d/cfg.xml"), QStringLiteral("/d/cfg.xml"));
    }

    // The frame file holds the frame alone and reads back to the same frame, numbered from 0.
    void frameFileRoundTrip()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath("plan.bcfrm");
        BcFrame written;
        fill_frame(written);
        bc::save_frame_xml(written, file);

        const QByteArray bytes = fixture::file_bytes(file);
        QDomDocument document;
        QVERIFY(document.setContent(bytes));
        QCOMPARE(document.documentElement().tagName(), QStringLiteral("FRAME"));
        QCOMPARE(document.documentElement().attribute("TYPE"), QStringLiteral("BC"));

        BcFrame read;
        // The target holds a message before the load, so a loader that appended would end with
        // four messages instead of three.
        frame_insert_message(read.messages, read.messages.end(), AceMsg(MsgWords::create_default(), 1, 1));
        bc::load_frame_xml(read, file);
        QCOMPARE(xml_of(read), xml_of(written));
        QCOMPARE(indexes(read.messages), std::vector<int>({0, 1, 2}));
        // A direct look at one data word. Comparing xml_of() on both sides would not notice a
        // field that the serialiser itself leaves out.
        QCOMPARE(read.messages.front().words->data()[2], quint16(0x3333));
    }

    // A BC frame without messages is a valid, empty frame.
    void frameWithoutMessagesLoadsEmpty()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath("empty.bcfrm");
        QVERIFY(fixture::write_file(file, R"(<?xml version="1.0" encoding="Windows-1251"?><FRAME TYPE="BC"/>)"));
        BcFrame frame;
        // The frame is filled first, so an empty list afterwards proves that the load replaced the
        // messages and did not just skip the missing element.
        fill_frame(frame);
        bc::load_frame_xml(frame, file);
        QVERIFY(frame.messages.empty());
        QCOMPARE(frame.TYPE, std::string("BC"));
    }

    // Whatever the reason, a refused file leaves the frame exactly as it was.
    void refusedFrameFileKeepsFrame_data()
    {
        // Two contents act as signals to the test body: an empty array makes it save a real BC
        // configuration, and "-" makes it write no file at all.
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("why");
        QTest::newRow("configuration file") << QByteArray() << "не содержит кадр КШ";
        QTest::newRow("tester frame") << QByteArray(R"(<FRAME TYPE="TST"><messages/></FRAME>)")
                                      << "не содержит кадр КШ";
        QTest::newRow("not XML") << QByteArray("<FRAME TYPE=\"BC\"><messages>") << "";
        QTest::newRow("missing file") << QByteArray("-") << "";
    }
    void refusedFrameFileKeepsFrame()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, why);
        QTemporaryDir dir;
        const QString file = dir.filePath("other.bcfrm");
        if (content.isEmpty()) {
            BcConfig config;
            // The configuration contains a complete BC frame, yet it must be refused: a frame file
            // needs the frame as its root, not somewhere inside.
            fill_frame(config.frame);
            mko::io::save_device_config(&config, file);
        } else if (content != "-") {
            QVERIFY(fixture::write_file(file, content));
        }
        BcFrame frame;
        fill_frame(frame);
        // One message is dropped so that this frame differs from the three-message one in the
        // configuration file. Were they equal, a frame taken over from the file by mistake would
        // pass the comparison.
        frame.messages.pop_front();
        // After the drop the messages are still numbered 1 and 2. Renumbering from 0 gives the 0,
        // 1 expected at the end.
        frame_renumber(0, frame.messages.begin(), frame.messages.end());
        const QString before = xml_of(frame);
        try {
            bc::load_frame_xml(frame, file);
            QFAIL("the file was accepted");
        } catch (const std::exception& error) {
            QVERIFY2(what_of(error).contains(why), qPrintable(what_of(error)));
            QVERIFY(!what_of(error).isEmpty());
        }
        QCOMPARE(xml_of(frame), before);
        QCOMPARE(indexes(frame.messages), std::vector<int>({0, 1}));
    }

    void frameText()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath("plan.txt");
        // The old content is 39 bytes and the new 14, so a save that did not truncate the file
        // would leave a tail behind.
        QVERIFY(fixture::write_file(file, "old content that is longer than the new"));
        bc::save_frame_text([](std::ostream& out) { out << "0 line\n1 line\n"; }, file);
        QCOMPARE(fixture::file_bytes(file), QByteArray("0 line\n1 line\n"));

        // The temporary folder exists but the folders below it do not. The save must report this
        // by an exception and not create them.
        QVERIFY_EXCEPTION_THROWN(
            bc::save_frame_text([](std::ostream& out) { out << "x"; }, dir.filePath("no/such/folder/plan.txt")),
            std::exception);
    }

    // The file's frame and settings come in; the identity stays this device's; the name
    // comes from the file; the editing controller resyncs once.
    void configRoundTripKeepsIdentity()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath("cfg.bccfg");
        BcConfig other;
        other.set_device_id("NULL#1");
        // The two configurations differ in device and in number, 3 against 7, so the checks below
        // can tell whose identity survived.
        other.id = mko::DevConfigID(other.id.mode, "NULL#1", 3);
        other.name = "other device's";
        fill_frame(other.frame);
        other.behaviour.repeatePassCount = 3;
        other.settings.retryEnable = true;
        bc::save_config_file(other, file);

        BcConfig mine;
        mine.set_device_id("NULL#2");
        mine.id = mko::DevConfigID(mine.id.mode, "NULL#2", 7);
        frame_insert_message(mine.frame.messages, mine.frame.messages.end(),
                             AceMsg(MsgWords::create_default(), 0x0080, 0));
        BcConfigController controller;
        controller.bind(&mine);
        mine.set_controller(&controller);
        // The spy is attached before the load, as it counts only the signals sent after it was
        // created.
        QSignalSpy resync(&controller, &BcConfigController::need_resync);

        bc::load_config_file(mine, file);
        // The default message that was in this frame is gone: the loaded frame replaces the old
        // one, and numbering starts again at 0.
        QCOMPARE(xml_of(mine.frame), xml_of(other.frame));
        QCOMPARE(indexes(mine.frame.messages), std::vector<int>({0, 1, 2}));
        QCOMPARE(mine.behaviour.repeatePassCount, 3u);
        QVERIFY(mine.settings.retryEnable);
        QCOMPARE(mine.name, std::string("other device's"));
        QCOMPARE(mine.id.devId, std::string("NULL#2"));
        QCOMPARE(mine.id.confno, 7);
        QCOMPARE(mine.device_id(), std::string("NULL#2"));
        // One signal for the whole load. A signal per loaded part would make the panes refresh
        // while the configuration is only half replaced.
        QCOMPARE(resync.count(), 1);
    }

    // A part the file lacks keeps its value (here the frame).
    void configFileWithoutFrameKeepsFrame()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath("settings.bccfg");
        BcConfig written;
        written.behaviour.period = 250;
        bc::save_config_file(written, file);
        QDomDocument document;
        QVERIFY(document.setContent(fixture::file_bytes(file)));
        QDomElement bc_config = document.documentElement().firstChildElement("config").firstChildElement();
        QCOMPARE(bc_config.tagName(), QStringLiteral("BcConfig"));
        // The frame is cut out of a valid saved file, so everything else in it stays readable. If
        // the element were left in, the empty frame of `written` would replace the filled one
        // below.
        bc_config.removeChild(bc_config.firstChildElement("frame"));
        QVERIFY(fixture::write_file(file, document.toByteArray()));

        BcConfig mine;
        fill_frame(mine.frame);
        const QString frame_before = xml_of(mine.frame);
        bc::load_config_file(mine, file);
        // The new period shows that the file was really read; without this check, a load that did
        // nothing would also keep the frame.
        QCOMPARE(mine.behaviour.period, 250u);
        QCOMPARE(xml_of(mine.frame), frame_before);
    }

    void failedConfigLoadChangesNothing_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("not XML") << QByteArray("<CONFIGURATION MODE=\"BC\"><config>");
        QTest::newRow("missing file") << QByteArray();
        QTest::newRow("a frame file") << QByteArray(R"(<FRAME TYPE="BC"><messages/></FRAME>)");
        // The file has the right root element but belongs to another mode, so checking the root's
        // name alone is not enough to refuse it.
        QTest::newRow("a monitor configuration")
            << QByteArray(R"(<CONFIGURATION MODE="MT"><config><MTConfig/></config></CONFIGURATION>)");
    }
    void failedConfigLoadChangesNothing()
    {
        QFETCH(QByteArray, content);
        QTemporaryDir dir;
        const QString file = dir.filePath("bad.bccfg");
        // The row with empty content writes nothing, which leaves the path pointing at a missing
        // file.
        if (!content.isEmpty())
            QVERIFY(fixture::write_file(file, content));
        BcConfig mine;
        mine.id = mko::DevConfigID(mine.id.mode, "NULL#2", 7);
        mine.name = "mine";
        fill_frame(mine.frame);
        BcConfigController controller;
        controller.bind(&mine);
        mine.set_controller(&controller);
        QSignalSpy resync(&controller, &BcConfigController::need_resync);
        const QString before = xml_of(mine);

        QVERIFY_EXCEPTION_THROWN(bc::load_config_file(mine, file), std::exception);
        // The XML of the whole configuration must match, so a load that fails halfway may not
        // leave some parts replaced. The name and the number are checked on their own as well.
        QCOMPARE(xml_of(mine), before);
        QCOMPARE(mine.name, std::string("mine"));
        QCOMPARE(mine.id.confno, 7);
        // Nothing has changed, so the controller must not be told to refresh.
        QCOMPARE(resync.count(), 0);
    }

    // The texts are compared to the letter: the frame message has a full stop before the bracket,
    // and the configuration message has none.
    void messageTexts()
    {
        QCOMPARE(bc::frame_read_error("x"), QStringLiteral("Ошибка чтения из файла. (x)"));
        QCOMPARE(bc::config_read_error("x"), QStringLiteral("Ошибка чтения из файла (x)"));
        QCOMPARE(bc::file_write_error("x"), QStringLiteral("Ошибка записи в файл (x)"));
    }
};

TAVRIN_TEST_MAIN(TestBcFiles)
#include "tst_bc_files.moc"
