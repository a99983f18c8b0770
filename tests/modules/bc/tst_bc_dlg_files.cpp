// The BC window's file commands, with the file dialogs answered by the test: the frame
// saved as XML or text by the chosen filter, read back, refused when it is not a frame; the
// configuration saved and read keeping this device's identity; the last-used folders.

#include "framework/core/MKOApplication.h"
#include "framework/core/base/text.h"
#include "framework/core/qmko_events.h"
#include "modules/bc/bc_files.h"
#include "modules/bc/trview.h"
#include "tests/modules/bc/bc_stand.h"
#include "tests/support/files.h"
#include "tests/support/overrides.h"
#include "tests/support/recorded_messages.h"
#include "tests/support/test_main.h"
#include "tests/support/xml.h"

#include <QDomDocument>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <sstream>

using bc::AceMsg;
using bc::MsgWords;
using fixture::xml_of;

#include <sys/stat.h>

namespace {

// BC→RT with data, RT→BC with a gap and the retry bit, RT→RT.
void fill_frame(BcMessageList& list)
{
    // The arguments are the terminal, the subaddress, the word count and the direction, so this is
    // a receive of 3 words by terminal 5. The data word is set before the move below, because
    // afterwards the words belong to the message and this pointer must not be used.
    auto words = MsgWords::compose(5, 1, 3, 0);
    words->data()[1] = 0x2222;
    frame_insert_message(list, list.end(), AceMsg(std::move(words), 0x0080, 0));
    // A transmit of 4 words from terminal 6. Its control word differs from the 0x0080 of the first
    // message by the bit 0x0100, the retry bit, and the 1000 is its gap. The three messages differ
    // in format, control word and gap, so a field lost in saving shows up when the frames are
    // compared as XML.
    frame_insert_message(list, list.end(), AceMsg(MsgWords::compose(6, 2, 4, 1), 0x0180, 1000));
    frame_insert_message(list, list.end(), AceMsg(MsgWords::compose_rt_to_rt(3, 2, 7, 4, 2), 0x0000, 12));
}

// The configuration tab exists at the detailed level only.
void show_config_tab(fixture::BcStand& stand)
{
    // The level is written straight into the configuration, so the window has to be resynchronised
    // before the tab can be selected. A failed QCOMPARE in this helper returns from the helper
    // only: the calling test goes on.
    stand.config().operational.guilevel = 1;
    stand.window()->configController().force_resync();
    stand.form().tabWidget->setCurrentIndex(bc::Dlg::ConfigTab);
    QCOMPARE(stand.form().tabWidget->currentWidget(), stand.form().tab_config);
}

// Collects the stored index of each message in list order, so one comparison with {0, 1, 2} checks
// the numbering and the order together.
std::vector<int> indexes(const BcMessageList& list)
{
    std::vector<int> result;
    for (const AceMsg& message : list)
        result.push_back(message.index);
    return result;
}

// What a replaced file dialog was asked, and what it answers.
struct DialogCall {
    // Each call overwrites these fields, so after several dialogs they hold the question of the
    // last one; only the counter adds up.
    QString caption, directory, filter;
    QFileDialog::Options options;
    int calls = 0;
};

// Builds a replacement dialog that records its question and returns a fixed name; an empty name
// stands for Cancel. The call record is captured by reference and must outlive the override, which
// is why the tests declare it first. The name and the filter are copied.
FileNameDialog answering(DialogCall& call, const QString& name, const QString& chosen_filter = QString())
{
    return [&call, name, chosen_filter](QWidget*, const QString& caption, const QString& directory,
                                        const QString& filter, QString* selected, QFileDialog::Options options) {
        call.caption = caption;
        call.directory = directory;
        call.filter = filter;
        call.options = options;
        ++call.calls;
        // The caller may pass no place for the chosen filter. When it does, the answer is written
        // there even if the test named no filter, and it is then a null string.
        if (selected)
            *selected = chosen_filter;
        return name;
    };
}

// Gives the root element's tag and its TYPE attribute with a blank between them. A frame gives
// "FRAME BC"; a root without TYPE leaves the blank at the end, as in "CONFIGURATION ".
QString root_of(const QString& file)
{
    QDomDocument document;
    if (!document.setContent(fixture::file_bytes(file)))
        return QStringLiteral("<not XML>");
    return document.documentElement().tagName() + QLatin1Char(' ') +
           document.documentElement().attribute(QStringLiteral("TYPE"));
}

} // namespace

// Every test builds its own stand, fills the configuration directly, resynchronises the window
// where the screen matters, selects a tab and then calls import() or Export(). The current tab
// decides whether these work on the frame or on the configuration.
class TestBcDlgFiles : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls this after each data row as well, when the test's local stand is already
    // destroyed, so delays, failures and devices set in the emulator do not reach the next row.
    void cleanup() { vx3emu_reset_library(); }

    // The form follows the chosen filter; the filter's suffix is added to a name without one.
    void exportFrame_data()
    {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("written");
        QTest::addColumn<bool>("xml");
        // These must equal the entries of the filter list the dialog is given, since the answer
        // hands one of them back as the user's choice.
        const QString frames = "Кадры КШ (*.bcfrm)", texts = "Текстовые файлы (*.txt)", all = "Все файлы (*.*)";
        QTest::newRow("frame filter, plan") << frames << "plan" << "plan.bcfrm" << true;
        QTest::newRow("text filter, plan") << texts << "plan" << "plan.txt" << false;
        // The name keeps its own suffix and the content is still text: the filter decides the
        // form, not the suffix. The next row is the reverse, XML written under a .txt name.
        QTest::newRow("text filter, plan.xml") << texts << "plan.xml" << "plan.xml" << false;
        QTest::newRow("all files, plan.txt") << all << "plan.txt" << "plan.txt" << true;
        // The filter for all files has no suffix to offer, so the name stays bare and the content
        // is XML.
        QTest::newRow("all files, plan") << all << "plan" << "plan" << true;
    }
    void exportFrame()
    {
        QFETCH(QString, filter);
        QFETCH(QString, name);
        QFETCH(QString, written);
        QFETCH(bool, xml);
        QTemporaryDir dir;
        fixture::BcStand stand;
        QVERIFY(stand.ready());
        // The list is filled without the window knowing, so the resynchronisation must come before
        // the export; the text form is compared with what the frame view holds.
        fill_frame(stand.config().frame.messages);
        stand.window()->configController().force_resync();
        stand.form().tabWidget->setCurrentIndex(bc::Dlg::EditorTab);

        DialogCall call;
        fixture::ScopedSaveFileDialog save(answering(call, dir.filePath(name), filter));
        stand.window()->Export();
        QCOMPARE(call.calls, 1);
        QCOMPARE(call.caption, QStringLiteral("Сохранить кадр КШ"));
        QCOMPARE(call.filter, QStringLiteral("Кадры КШ (*.bcfrm);;Текстовые файлы (*.txt);;Все файлы (*.*)"));
        QVERIFY(call.options.testFlag(QFileDialog::DontUseNativeDialog));

        const QString file = dir.filePath(written);
        // On failure the message lists the files that are there, which shows the name the export
        // really used.
        QVERIFY2(QFile::exists(file), qPrintable(QDir(dir.path()).entryList(QDir::Files).join(',')));
        // One file only: with "plan" answered, nothing may be left under the bare name beside
        // "plan.bcfrm".
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files).size(), 1);
        if (xml) {
            QCOMPARE(root_of(file), QStringLiteral("FRAME BC"));
        } else {
            // The expected text comes from the same view the window shows. The check for empty
            // text below keeps two empty results from passing as equal.
            std::ostringstream text;
            stand.window()->frameView()->exportText(text);
            QCOMPARE(fixture::file_bytes(file), QByteArray::fromStdString(text.str()));
            QVERIFY(!text.str().empty());
        }
        // Compared as QDir, so a different spelling of the same folder, such as a trailing slash,
        // does not matter.
        QCOMPARE(QDir(stand.window()->dirSettings()->dir_for_export_frame()), QDir(dir.path()));
    }

    // A saved frame read back is the same frame, numbered 0..n-1; the configuration counts
    // as modified and the view starts over.
    void reimportGivesSameFrame()
    {
        QTemporaryDir dir;
        fixture::BcStand stand;
        QVERIFY(stand.ready());
        BcConfig& config = stand.config();
        fill_frame(config.frame.messages);
        stand.window()->configController().force_resync();
        stand.form().tabWidget->setCurrentIndex(bc::Dlg::EditorTab);
        const QString saved = xml_of(config.frame);
        {
            DialogCall call;
            fixture::ScopedSaveFileDialog save(answering(call, dir.filePath("plan"), "Кадры КШ (*.bcfrm)"));
            stand.window()->Export();
        }
        // The frame is made to differ from the file; otherwise an import that did nothing would
        // pass the comparison with the saved XML.
        frame_erase_message(config.frame.messages, config.frame.messages.begin());
        // Cleared after the erase, so the modified mark checked below can come only from the
        // import.
        config.clear_modified();

        DialogCall call;
        // The export was answered "plan" and added the suffix itself, so the file to open is
        // "plan.bcfrm".
        fixture::ScopedOpenFileDialog open(answering(call, dir.filePath("plan.bcfrm")));
        stand.window()->import();
        QCOMPARE(call.caption, QStringLiteral("Загрузить кадр и/или настройки КШ"));
        QCOMPARE(call.filter, QStringLiteral("Кадры КШ (*.bcfrm);;Все файлы (*.*)"));
        QCOMPARE(xml_of(config.frame), saved);
        QCOMPARE(indexes(config.frame.messages), std::vector<int>({0, 1, 2}));
        QVERIFY(config.is_modified());
        QCOMPARE(stand.window()->editee(), nullptr);
        QCOMPARE(QDir(stand.window()->dirSettings()->dir_for_import_frame()), QDir(dir.path()));
        // The next dialog starts in the stored folder.
        stand.window()->import();
        QCOMPARE(QDir(call.directory), QDir(dir.path()));
    }

    // A file that is not a BC frame is refused with the read error; the frame stays.
    void nonFrameFileRefused()
    {
        QTemporaryDir dir;
        fixture::BcStand stand;
        QVERIFY(stand.ready());
        BcConfig& config = stand.config();
        fill_frame(config.frame.messages);
        stand.form().tabWidget->setCurrentIndex(bc::Dlg::EditorTab);
        const QString before = xml_of(config.frame);
        // A default configuration gives a well-formed file of the program's own, but its root is
        // CONFIGURATION, not FRAME. The refusal is therefore about the kind of document, not about
        // broken XML.
        BcConfig other;
        const QString file = dir.filePath("other.bccfg");
        bc::save_config_file(other, file);

        fixture::RecordedMessages output;
        fixture::ScopedOutputSink sink(&output);
        DialogCall call;
        fixture::ScopedOpenFileDialog open(answering(call, file));
        stand.window()->import();
        QCOMPARE(output.texts.size(), 1);
        // This text has a full stop before the bracket; the report of a failed configuration
        // import has none. The prefixes tell the two apart.
        QVERIFY2(output.texts.front().startsWith(QStringLiteral("Ошибка чтения из файла. (")), qPrintable(output.texts.front()));
        QVERIFY(output.texts.front().endsWith(QLatin1Char(')')));
        QCOMPARE(xml_of(config.frame), before);
        QCOMPARE(indexes(config.frame.messages), std::vector<int>({0, 1, 2}));
    }

    // Cancelling a dialog changes nothing, not even the last-used folder.
    void cancelledDialogsChangeNothing()
    {
        fixture::BcStand stand;
        QVERIFY(stand.ready());
        BcConfig& config = stand.config();
        fill_frame(config.frame.messages);
        config.operational.guilevel = 1; // with the configuration tab
        stand.window()->configController().force_resync();
        // Filling the frame and changing the level come before this, so a modified mark found at
        // the end would come from a cancelled dialog.
        config.clear_modified();
        const QString before = xml_of(config);
        // A reference to the window's own settings, so the second reading below sees what the
        // dialogs left there.
        SettingsGroup& folders = *stand.window()->dirSettings();
        const QStringList folders_before = {folders.dir_for_import_frame(), folders.dir_for_export_frame(),
                                            folders.dir_for_import_config(), folders.dir_for_export_config()};
        DialogCall call;
        fixture::ScopedOpenFileDialog open(answering(call, QString()));
        fixture::ScopedSaveFileDialog save(answering(call, QString()));
        // Both overrides share one record: two tabs with one import and one export each make the 4
        // calls checked below. Without that count, an unchanged configuration could also mean that
        // no dialog was asked.
        for (int tab : {bc::Dlg::EditorTab, bc::Dlg::ConfigTab}) {
            stand.form().tabWidget->setCurrentIndex(tab);
            stand.window()->import();
            stand.window()->Export();
        }
        QCOMPARE(call.calls, 4);
        QCOMPARE(xml_of(config), before);
        QVERIFY(!config.is_modified());
        QCOMPARE(QStringList({folders.dir_for_import_frame(), folders.dir_for_export_frame(),
                              folders.dir_for_import_config(), folders.dir_for_export_config()}),
                 folders_before);
    }

    void exportConfigName_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("written");
        QTest::newRow("no suffix") << "cfg" << "cfg.bccfg";
        QTest::newRow("own suffix") << "cfg.xml" << "cfg.xml";
    }
    void exportConfigName()
    {
        QFETCH(QString, name);
        QFETCH(QString, written);
        QTemporaryDir dir;
        fixture::BcStand stand;
        QVERIFY(stand.ready());
        show_config_tab(stand);
        DialogCall call;
        // No chosen filter is given here, so the dialog hands back a null one; the .bccfg suffix
        // is expected all the same for a name without its own.
        fixture::ScopedSaveFileDialog save(answering(call, dir.filePath(name)));
        stand.window()->Export();
        QCOMPARE(call.caption, QStringLiteral("Сохранить конфигурацию КШ"));
        QCOMPARE(call.filter, QStringLiteral("Конфигурации КШ (*.bccfg);;Все файлы (*.*)"));
        QCOMPARE(root_of(dir.filePath(written)), QStringLiteral("CONFIGURATION "));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList({written}));
        QCOMPARE(QDir(stand.window()->dirSettings()->dir_for_export_config()), QDir(dir.path()));
    }

    // Another device's configuration file brings its frame, settings and name; this
    // device's identity stays; the window shows what was read and announces the change.
    void importConfigKeepsIdentity()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath("other.bccfg");
        BcConfig other;
        other.set_device_id("NULL#5");
        // The mode is kept, while the device and the configuration number are set to values of the
        // other device, so an import that took over the file's identity would show in the checks
        // of devId and confno.
        other.id = mko::DevConfigID(other.id.mode, "NULL#5", 3);
        other.name = to_std_string(QStringLiteral("чужая"));
        fill_frame(other.frame.messages);
        other.behaviour.repeatePassCount = 4;
        other.commonconf.timeout = Conf::Timeout_50_5usec;
        bc::save_config_file(other, file);

        fixture::BcStand stand;
        QVERIFY(stand.ready());
        BcConfig& config = stand.config();
        // Copies, not references: the import changes this same configuration object, and a
        // reference would compare it with itself.
        const mko::DevConfigID id = config.id;
        const std::string device = config.device_id();
        show_config_tab(stand);
        // The spy must be connected before the import, as it counts only signals sent from then
        // on. Exactly one is expected, though frame, settings and name all change.
        QSignalSpy announced(stand.project().application().events(), &mko::core::QMKOEvents::DeviceInfoChanged);

        DialogCall call;
        fixture::ScopedOpenFileDialog open(answering(call, file));
        stand.window()->import();
        QCOMPARE(call.caption, QStringLiteral("Загрузить кадр и/или настройки КШ"));
        QCOMPARE(call.filter, QStringLiteral("Конфигурации КШ (*.bccfg);;Все файлы (*.*)"));
        QCOMPARE(xml_of(config.frame), xml_of(other.frame));
        QCOMPARE(config.behaviour.repeatePassCount, 4u);
        QCOMPARE(config.name, other.name);
        QCOMPARE(config.id.devId, id.devId);
        QCOMPARE(config.id.confno, id.confno);
        QCOMPARE(config.device_id(), device);
        // Shown: the pass count, the time-out and the title with the file's name.
        QVERIFY(stand.form().limitedRepeat->isChecked());
        QCOMPARE(stand.form().framecount->text(), QStringLiteral("4"));
        QCOMPARE(stand.form().lbResponseTimeout->text(), QStringLiteral("50.5"));
        QVERIFY2(stand.window()->windowTitle().endsWith(QStringLiteral("чужая")), qPrintable(stand.window()->windowTitle()));
        QCOMPARE(announced.count(), 1);
        QCOMPARE(QDir(stand.window()->dirSettings()->dir_for_import_config()), QDir(dir.path()));
    }

    // A configuration file that cannot be read changes nothing and says why.
    void failedConfigImportChangesNothing()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath("broken.bccfg");
        // Neither element is closed, so the XML is not well-formed and parsing fails after the
        // opening tags have looked right.
        QVERIFY(fixture::write_file(file, "<CONFIGURATION MODE=\"BC\"><config>"));
        fixture::BcStand stand;
        QVERIFY(stand.ready());
        BcConfig& config = stand.config();
        fill_frame(config.frame.messages);
        // Set before the tab is shown, since the resynchronisation there puts the 6 on the form.
        // The form is checked for the same 6 after the failed import.
        config.behaviour.repeatePassCount = 6;
        show_config_tab(stand);
        config.clear_modified();
        const QString before = xml_of(config);
        const QString title = stand.window()->windowTitle();

        fixture::RecordedMessages output;
        fixture::ScopedOutputSink sink(&output);
        DialogCall call;
        fixture::ScopedOpenFileDialog open(answering(call, file));
        stand.window()->import();
        QCOMPARE(output.texts.size(), 1);
        QVERIFY2(output.texts.front().startsWith(QStringLiteral("Ошибка чтения из файла (")), qPrintable(output.texts.front()));
        QCOMPARE(xml_of(config), before);
        QVERIFY(!config.is_modified());
        QCOMPARE(stand.form().framecount->text(), QStringLiteral("6"));
        QCOMPARE(stand.window()->windowTitle(), title);
    }

    void frameWriteFailureReported_data()
    {
        QTest::addColumn<QString>("name");   // answered in the save dialog
        QTest::addColumn<QString>("reason"); // in the report besides the write error; empty for any
        QTest::newRow("missing folder") << "no/such/plan" << QString();
        // Writing into it would wait for a reader with the window held.
        QTest::newRow("named pipe nobody reads")
            << "pipe.txt" << QStringLiteral("это не обычный файл (канал, устройство или папка)");
    }

    // A frame that cannot be written is reported with the write error.
    void frameWriteFailureReported()
    {
        QFETCH(QString, name);
        QFETCH(QString, reason);
        QTemporaryDir dir;
        // The pipe must exist before the export. No one opens it for reading, and opening such a
        // pipe for writing would normally block. mkfifo returns 0 on success.
        if (name == QLatin1String("pipe.txt"))
            QCOMPARE(::mkfifo(QFile::encodeName(dir.filePath(name)).constData(), 0600), 0);
        fixture::BcStand stand;
        QVERIFY(stand.ready());
        fill_frame(stand.config().frame.messages);
        stand.window()->configController().force_resync();
        stand.form().tabWidget->setCurrentIndex(bc::Dlg::EditorTab);
        fixture::RecordedMessages output;
        fixture::ScopedOutputSink sink(&output);
        DialogCall call;
        // With the text filter "pipe.txt" keeps its name, so the export meets the pipe itself.
        // "no/such/plan" would get a suffix, but its folder is missing either way.
        fixture::ScopedSaveFileDialog save(answering(call, dir.filePath(name), "Текстовые файлы (*.txt)"));
        stand.window()->Export();
        QCOMPARE(output.texts.size(), 1);
        QVERIFY2(output.texts.front().startsWith(QStringLiteral("Ошибка записи в файл (")), qPrintable(output.texts.front()));
        // QString::contains() is true for an empty argument, so the missing-folder row accepts
        // whatever reason the system gives.
        QVERIFY2(output.texts.front().contains(reason), qPrintable(output.texts.front()));
    }
};

// The class is defined in a .cpp file, so the moc file included below is needed for its slots to
// be found and linked.
TAVRIN_TEST_MAIN(TestBcDlgFiles)
#include "tst_bc_dlg_files.moc"
