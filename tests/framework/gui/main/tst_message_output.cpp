/*
 * Checks where Output::error sends its text once a command line has named an output file. The
 * helper parses that command line and creates the output, after which the console writes to the
 * file. With the console as handler, errors become lines there; with a null handler they go to the
 * critical box function, replaced here by one that records texts in boxes_. Handler, stream and
 * box function outlive a test, so cleanup resets them.
 */
#include "framework/core/Output.h"
#include "framework/core/base/text.h"
#include "framework/core/critical_box.h"
#include "framework/gui/main/message_output_setup.h"
#include "framework/gui/main/options.h"
#include "tests/support/files.h"
#include "tests/support/test_main.h"

#include <QTemporaryDir>

#include <cerrno>
#include <stdexcept>

using fixture::file_bytes;
using mko::core::Output;

namespace {

// Parses one command line with "-output-to-file" and creates the output from it.
void create_output_for_file(const QString& file_name)
{
    QByteArray program("tavrin");
    QByteArray option = "-output-to-file=" + QFile::encodeName(file_name);
    char* argv[] = {program.data(), option.data(), nullptr};
    Options options;
    QCOMPARE(options.parse(2, argv), std::string());
    create_message_output(options);
}

} // namespace

class MessageOutputTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void script_mode_errors_become_lines_of_the_output_file();
    void unopenable_output_file_is_reported();

private:
    mko::core::CriticalBoxFunction real_box_;
    QStringList boxes_;
};

void MessageOutputTest::init()
{
    boxes_.clear();
    // The setter returns the function it replaces, which cleanup needs to put back; the lambda
    // captures this and must not outlive the object.
    real_box_ = mko::core::set_critical_box_function(
        [this](QWidget*, const QString&, const QString& text) { boxes_ << text; });
}

void MessageOutputTest::cleanup()
{
    Output::set_handler(nullptr);
    // The first test leaves the console on its file, and the second expects to find stdout there.
    Output::console()->set_stream(nullptr);
    mko::core::set_critical_box_function(real_box_);
}

void MessageOutputTest::script_mode_errors_become_lines_of_the_output_file()
{
    QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("out.txt"));
    {
        // The inner block closes this file, so its bytes are on disk before the output is created
        // and the emptiness check means something.
        QFile earlier(name);
        QVERIFY(earlier.open(QIODevice::WriteOnly));
        earlier.write("from an earlier run\n");
    }
    create_output_for_file(name);
    QCOMPARE(file_bytes(name), QByteArray()); // emptied at start

    Output::set_handler(Output::console()); // what start-up does when a script is to run
    Output::error(QStringLiteral("x"));
    // Read while the output is still open: each message must reach the file at once.
    QCOMPARE(file_bytes(name), QByteArray("x\n"));
    Output::error(QStringLiteral("Устройство не обнаружено"));
    QCOMPARE(file_bytes(name), QStringLiteral("x\nУстройство не обнаружено\n").toUtf8());
    QVERIFY(boxes_.isEmpty());

    Output::set_handler(nullptr); // the script run has ended: boxes again
    Output::error(QStringLiteral("y"));
    QCOMPARE(boxes_, QStringList{QStringLiteral("y")});
    QCOMPARE(file_bytes(name), QStringLiteral("x\nУстройство не обнаружено\n").toUtf8());
}

void MessageOutputTest::unopenable_output_file_is_reported()
{
    QTemporaryDir dir;
    // The missing parent folder makes opening fail with ENOENT, whatever the user's rights.
    const QString name = dir.filePath(QStringLiteral("no-such-folder/out.txt"));
    try {
        create_output_for_file(name);
        QFAIL("no error for a file that cannot be opened");
    } catch (const std::runtime_error& error) {
        QCOMPARE(to_qstring(error.what()),
                 QStringLiteral("Не могу открыть %1: %2").arg(name, qt_error_string(ENOENT)));
    }
    QCOMPARE(Output::console()->stream(), stdout); // the console keeps its stream
}

TAVRIN_TEST_MAIN(MessageOutputTest)
#include "tst_message_output.moc"
