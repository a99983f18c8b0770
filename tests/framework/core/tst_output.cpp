/*
 * Follows an error text from Output::error to the sink installed at that moment: the default one,
 * which shows a critical box, a recording one, or the console one, which writes lines to a stream
 * or file. The handler, the shared console's stream, the main window and the box function belong
 * to the whole process, so what one test installs would reach the next. cleanup() resets the first
 * three after each test or data row, and BoxRecorder puts the box function back when it goes out
 * of scope.
 */
#include "framework/core/Output.h"
#include "framework/core/critical_box.h"
#include "framework/core/base/main_window.h"
#include "tests/support/files.h"
#include "tests/support/recorded_messages.h"
#include "tests/support/test_main.h"

#include <QDir>
#include <QTemporaryDir>
#include <QWidget>

using fixture::file_bytes;
using mko::core::ConsoleMsgHandler;
using mko::core::IMessageHandler;
using mko::core::Output;

namespace {

struct ShownBox {
    QWidget* parent;
    QString title;
    QString text;
};

// Stands in for the real critical box for the life of one test.
class BoxRecorder {
public:
    // The installed function holds this recorder's address, so the recorder must stay where it was
    // built until its destructor puts the former function back.
    BoxRecorder()
    {
        previous_ = mko::core::set_critical_box_function(
            [this](QWidget* parent, const QString& title, const QString& text) {
                boxes.push_back({parent, title, text});
            });
    }
    ~BoxRecorder() { mko::core::set_critical_box_function(previous_); }
    std::vector<ShownBox> boxes;

private:
    mko::core::CriticalBoxFunction previous_;
};

// Global because a Qt message handler is a plain function pointer and cannot capture a test's
// locals.
QStringList debug_lines;
void record_debug(QtMsgType type, const QMessageLogContext&, const QString& text)
{
    if (type == QtDebugMsg)
        debug_lines << text;
}

// The listing may count a descriptor of its own, so only the difference between two calls means
// anything. The entries are links; the System filter keeps those that lead to pipes, sockets or
// devices.
int open_descriptor_count()
{
    return int(QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::Files | QDir::System).size());
}

} // namespace

class OutputTest : public QObject {
    Q_OBJECT
private slots:
    void cleanup();
    void default_sink_shows_critical_box_over_main_window();
    void error_is_logged_before_the_sink_sees_it();
    void installed_sink_replaces_boxes_and_null_brings_them_back();
    void console_lines_data();
    void console_lines();
    void console_file_is_emptied_and_released();
};

// A test's local sink and window are already destroyed when this runs, so nothing may report an
// error between the end of a test's body and these resets.
void OutputTest::cleanup()
{
    Output::set_handler(nullptr);
    Output::console()->set_stream(nullptr);
    mko::core::set_main_window(nullptr);
}

void OutputTest::default_sink_shows_critical_box_over_main_window()
{
    BoxRecorder recorder;
    Output::error(QStringLiteral("Нет связи")); // before the main window exists
    QWidget window;
    // The parent is taken when an error is reported: the box before this line has none, the next
    // one gets this window.
    mko::core::set_main_window(&window);
    Output::error(QStringLiteral("Ошибка инициализации: x"));

    QCOMPARE(recorder.boxes.size(), size_t(2));
    QCOMPARE(recorder.boxes[0].parent, static_cast<QWidget*>(nullptr));
    QCOMPARE(recorder.boxes[0].text, QStringLiteral("Нет связи"));
    QCOMPARE(recorder.boxes[1].parent, &window);
    QCOMPARE(recorder.boxes[1].title, QStringLiteral("TAVRIN"));
    QCOMPARE(recorder.boxes[1].text, QStringLiteral("Ошибка инициализации: x"));
}

void OutputTest::error_is_logged_before_the_sink_sees_it()
{
    fixture::RecordedMessages sink;
    Output::set_handler(&sink);
    debug_lines.clear();
    const QtMessageHandler previous = qInstallMessageHandler(record_debug);
    // No check stands between the two handler changes: a failing QCOMPARE returns at once and
    // would leave record_debug installed for later tests.
    Output::error(QStringLiteral("Файл занят"));
    qInstallMessageHandler(previous);

    QCOMPARE(debug_lines.size(), 1);
    // Only the end of the line is compared; what the log puts before ": msg " is left open.
    QVERIFY2(debug_lines[0].endsWith(QStringLiteral(": msg Файл занят")), qPrintable(debug_lines[0]));
    QCOMPARE(sink.texts, QStringList{QStringLiteral("Файл занят")});
}

void OutputTest::installed_sink_replaces_boxes_and_null_brings_them_back()
{
    BoxRecorder recorder;
    fixture::RecordedMessages sink;
    // set_handler returns the sink it replaces. The default one comes back as a real object, not
    // as null, although null is what selects it.
    IMessageHandler* const box_sink = Output::set_handler(&sink);
    QVERIFY(box_sink != nullptr);
    Output::error(QStringLiteral("a"));
    Output::error(QStringLiteral("b"));
    QCOMPARE(sink.texts, (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
    QVERIFY(recorder.boxes.empty());

    QCOMPARE(Output::set_handler(nullptr), static_cast<IMessageHandler*>(&sink));
    Output::error(QStringLiteral("c"));
    QCOMPARE(sink.texts.size(), 2);
    QCOMPARE(recorder.boxes.size(), size_t(1));
    QCOMPARE(recorder.boxes[0].text, QStringLiteral("c"));
    QCOMPARE(Output::set_handler(nullptr), box_sink); // the default sink is always the same one
}

void OutputTest::console_lines_data()
{
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<QByteArray>("file");
    QTest::newRow("one") << QStringList{QStringLiteral("x")} << QByteArray("x\n");
    QTest::newRow("cyrillic as UTF-8")
        << QStringList{QStringLiteral("Ошибка")} << QStringLiteral("Ошибка\n").toUtf8();
    QTest::newRow("empty text is an empty line") << QStringList{QString()} << QByteArray("\n");
    // Fails if the text is ever used as a printf format instead of as data.
    QTest::newRow("percent signs stay") << QStringList{QStringLiteral("100% %s")} << QByteArray("100% %s\n");
    QTest::newRow("one line each")
        << QStringList{QStringLiteral("a"), QStringLiteral("b")} << QByteArray("a\nb\n");
}

void OutputTest::console_lines()
{
    QFETCH(QStringList, messages);
    QFETCH(QByteArray, file);
    QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("console.txt"));
    // Redirected before it becomes the sink, so the first line already goes to the file and not to
    // stdout.
    Output::console()->write_to_file(name);
    Output::set_handler(Output::console());
    for (const QString& text : messages)
        Output::error(text);
    // Read while the sink still holds the file: every line is already flushed.
    QCOMPARE(file_bytes(name), file);
}

void OutputTest::console_file_is_emptied_and_released()
{
    QTemporaryDir dir;
    const QString first = dir.filePath(QStringLiteral("first.txt"));
    const QString second = dir.filePath(QStringLiteral("second.txt"));
    {
        QFile old(first);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("earlier run\n");
    }
    const int descriptors_before = open_descriptor_count();
    ConsoleMsgHandler console;
    console.write_to_file(first);
    // The old text goes when the file is opened, not with the first line written.
    QCOMPARE(file_bytes(first), QByteArray());
    console.print(QStringLiteral("1"));
    console.write_to_file(second); // the first file is closed, not leaked
    console.message(QStringLiteral("2"));
    QCOMPARE(file_bytes(first), QByteArray("1\n"));
    QCOMPARE(file_bytes(second), QByteArray("2\n"));
    console.set_stream(nullptr);
    QCOMPARE(console.stream(), stdout);
    // Two files were opened since the first count; either one left open would make this number
    // larger by one.
    QCOMPARE(open_descriptor_count(), descriptors_before);
}

TAVRIN_TEST_MAIN(OutputTest)
#include "tst_output.moc"
