// The objects a script sees ("Devices", device objects, information objects, "Runtime"),
// driven by scripts on scripted adapters with fake modules.

#include "framework/core/base/text.h"
#include "framework/core/device_control.h"
#include "framework/extAPI/deviceinfo_js.h"
#include "framework/extAPI/devices_js.h"
#include "framework/extAPI/script_runner.h"
#include "tests/framework/extAPI/script_devices.h"
#include "tests/support/files.h"
#include "tests/support/overrides.h"
#include "tests/support/test_main.h"

#include <QElapsedTimer>
#include <QScriptEngine>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>

#include <stdexcept>

using mko::extAPI::DeviceInfoJS;
using mko::extAPI::ScriptRunner;

namespace {

// What ScriptMain returns, as text; an uncaught error gives the runner's report.
QString run(const QString& main_body)
{
    // The runner itself gets no script and no arguments; the text goes straight to run_script,
    // which hands back the value of ScriptMain whatever its type. The body stands on lines of its
    // own, so a // comment at its end can't swallow the closing brace.
    ScriptRunner runner(QString(), {}, nullptr);
    try {
        return runner
            .run_script(QStringLiteral("function ScriptMain(args) {\n%1\n}").arg(main_body))
            .toString();
    } catch (const std::runtime_error& error) {
        // A report comes back the same way as a value, so a test compares either with one
        // QCOMPARE, and an unexpected error shows its text in the mismatch.
        return to_qstring(error.what());
    }
}

// The message of the error that `statement` raises, caught in the script, which goes on.
QString caught(const QString& statement)
{
    // The statement is pasted in as it is, so it may be several statements parted by semicolons.
    // The prefix tells an error caught inside the script from one that ended the run, whose report
    // begins with "Backtrace:"; a statement that raises nothing gives 'no error' and so fails the
    // comparison.
    return run(QStringLiteral("try { %1; } catch (e) { return 'caught: ' + e.message; }\nreturn 'no error';")
                   .arg(statement));
}

} // namespace

class ScriptObjectsTest : public QObject {
    Q_OBJECT
private slots:
    // Qt Test pairs a test with its rows by name: the slot with the suffix _data fills the table
    // for the slot without it, so the two have to be renamed together.
    void failures_are_script_errors_the_script_can_catch_data();
    void failures_are_script_errors_the_script_can_catch();
    void unknown_mode_touches_no_device();
    void uncaught_failure_ends_the_run_with_its_text();
    void information_objects_are_kept_device_objects_are_new();
    void information_tells_the_device();
    void information_of_a_device_gone_from_the_project_is_a_script_error();
    void core_states_map_to_script_states_data();
    void core_states_map_to_script_states();
    void state_follows_the_device();
    void device_objects_drive_the_device();
    void device_switched_off_meanwhile_gives_a_script_error();
    void wait_keeps_events_flowing_data();
    void wait_keeps_events_flowing();
    void execute_passes_arguments_literally_data();
    void execute_passes_arguments_literally();

private:
    // One folder serves the whole test object, so a file that one row leaves is still there for
    // the rows after it.
    QTemporaryDir dir_;
};

// Each row runs on a project of its own, so a statement that needs an open device opens it itself.
// The expected text is the message alone, without the "Error: " that the report of an uncaught
// error puts before it.
void ScriptObjectsTest::failures_are_script_errors_the_script_can_catch_data()
{
    QTest::addColumn<QString>("statement");
    QTest::addColumn<bool>("module_fails");
    QTest::addColumn<QString>("error");

    // One text serves every refused close: an object that is no device object, null, and a device
    // object whose device is closed already. In the last case a and b stand for the same device,
    // so closing a leaves nothing for b to close.
    const QString refused_close = QStringLiteral("Попытка закрыть, не открытое устройство");
    QTest::newRow("mode in lower case") << "Devices.open(0, 'bc')" << false << "Неизвестный режим: bc";
    QTest::newRow("no such number") << "Devices.open(7, 'BC')" << false << "Устройства с таким номером (7) не существует";
    // The one row that sets the flag: a failure within the fake module has to reach the script as
    // an error it can catch, too.
    QTest::newRow("module fails") << "Devices.open(0, 'BC')" << true << "module failure";
    // The second call asks for another mode, which makes no difference: an open device is refused
    // until it is closed.
    QTest::newRow("opened twice") << "Devices.open(0, 'BC'); Devices.open(0, 'RT')" << false
                                  << "Устройство № 0 уже открыто";
    QTest::newRow("not open") << "Devices.open_already_opened(0)" << false << "Устройство № 0 не открыто";
    QTest::newRow("information of no device") << "Devices.get_info(-1)" << false
                                              << "Устройства с таким номером (-1) не существует";
    QTest::newRow("closing another object") << "Devices.close(Runtime)" << false << refused_close;
    QTest::newRow("closing null") << "Devices.close(null)" << false << refused_close;
    QTest::newRow("closing a closed device's second object")
        << "var a = Devices.open(0, 'BC'); var b = Devices.open_already_opened(0); Devices.close(a); Devices.close(b)"
        << false << refused_close;
    // The object b outlives the closing of its device through a. Its methods must then raise an
    // error rather than work on a device that is closed.
    QTest::newRow("second object after close")
        << "var a = Devices.open(0, 'BC'); var b = Devices.open_already_opened(0); Devices.close(a); b.run()" << false
        << "Устройство уже закрыто";
    // The file mode is a valid one here, so the bank name alone causes the refusal.
    QTest::newRow("bank name in lower case") << "Devices.open(0, 'BC').dump('d.txt', 'Truncate', 0, 1, 'defaultbank')"
                                             << false << "Неверное название банка памяти: defaultbank";
    QTest::newRow("file mode in lower case") << "Devices.open(0, 'BC').dump('d.txt', 'append', 0, 1)" << false
                                             << "Неизвестный режим открытия файла: append";
    // Nothing follows the colon and the blank: unlike 'append' in the row before, this mode is not
    // repeated in the message. The blank at the end is part of the comparison.
    QTest::newRow("file mode ends with +") << "Devices.open(0, 'BC').dump_registers('d.txt', 'Append+')" << false
                                           << "Неизвестный режим открытия файла: ";
    QTest::newRow("trace of a device without a trace window")
        << "Devices.open(0, 'BC').save_trace_as_text('t.txt')" << false
        << "У устройства нет окна с трассой: трасса не сохранена";
}

void ScriptObjectsTest::failures_are_script_errors_the_script_can_catch()
{
    QFETCH(QString, statement);
    QFETCH(bool, module_fails);
    QFETCH(QString, error);

    // A QVERIFY returns only from the function it stands in, so the fixture tells through a flag
    // whether it was set up, and the test checks that before it uses the adapters.
    fixture::ScriptProject project;
    QVERIFY(project.initialised);
    // Set before the script runs, since the statement opens the device at once.
    if (module_fails)
        project.bc->failure = fixture::FakeModule::Failure::before_control;
    QDir::setCurrent(dir_.path()); // dump files that a refusal must not create
    QCOMPARE(caught(statement), QStringLiteral("caught: ") + error);
    // The statements name the file without a folder, so a dump would land in the directory made
    // current above. A refusal therefore has to come before the file is opened, not only before
    // something is written to it.
    QVERIFY(!QFile::exists(dir_.filePath(QStringLiteral("d.txt"))));
}

void ScriptObjectsTest::unknown_mode_touches_no_device()
{
    fixture::ScriptProject project;
    QVERIFY(project.initialised);
    // String(d) stays 'x' only if the call threw before the assignment; a call that returned null
    // instead would give 'null'.
    QCOMPARE(run(QStringLiteral("var d = 'x'; try { d = Devices.open(0, 'bc'); } catch (e) {} return String(d);")),
             QStringLiteral("x")); // the error came before any value
    // PCI#2#8 is the device with number 0, the one the script named. The mode is judged first: the
    // device keeps its state, and nothing was asked of the fake module.
    QCOMPARE(project.record("PCI#2#8")->state(), mko::core::dsReady);
    QVERIFY(!project.bc->asked_for.has_value());
}

void ScriptObjectsTest::uncaught_failure_ends_the_run_with_its_text()
{
    fixture::ScriptProject project;
    QVERIFY(project.initialised);
    // The return after the failed call is never reached, so the result is the report. This is the
    // layout run_script throws, with an empty line and no break before "Exception:"; the program
    // prints another one for its start-up script. "Error: " is there because an error object was
    // raised; a thrown string has no such prefix.
    QCOMPARE(run(QStringLiteral("Devices.open(0, 'MT'); return 1;")),
             QStringLiteral("Backtrace:\n\nCatch exception:Exception: Error: Неизвестный режим: MT"));
}

void ScriptObjectsTest::information_objects_are_kept_device_objects_are_new()
{
    fixture::ScriptProject project;
    QVERIFY(project.initialised);
    // Called as a script calls them: identity is the object's, whatever wrapper the
    // engine makes around it.
    mko::extAPI::DevicesJS devices;
    // The device has to be open first, since open_already_opened refuses one that is not.
    QVERIFY(devices.open(0, QStringLiteral("RT")));
    QObject* first = devices.open_already_opened(0);
    QObject* second = devices.open_already_opened(0);
    // Two calls give two objects, yet both lead to the one device, which is why closing through
    // either of them shuts the other out.
    QVERIFY(first && second && first != second);
    QCOMPARE(qobject_cast<mko::extAPI::DeviceJS*>(first)->device(),
             qobject_cast<mko::extAPI::DeviceJS*>(second)->device());
    // Checked before the comparison, because two null pointers would be equal as well.
    QVERIFY(devices.get_info(0));
    QCOMPARE(devices.get_info(0), devices.get_info(0));
    QVERIFY(devices.get_info(0) != devices.get_info(1));
}

void ScriptObjectsTest::information_tells_the_device()
{
    fixture::ScriptProject project;
    QVERIFY(project.initialised);
    // The first part is the number of devices, then comes one part per device in the order of the
    // numbers that open takes: USB#12 is number 2, on bus type 2, of type 0x2620, with modes 7 and
    // state 2 (ready). The remembered adapter PCI#1#7 has a record in the project but is not
    // counted, so the result begins with 3 and not 4.
    QCOMPARE(run(QStringLiteral("var result = [Devices.ndevices()];"
                                "for (var i = 0; i < Devices.ndevices(); ++i) {"
                                "  var info = Devices.get_info(i);"
                                "  result.push(info.name + ' ' + info.bus_type + ' ' + info.mko_device_type.toString(16)"
                                "              + ' ' + info.modes + ' ' + info.state); }"
                                "return result.join('|');")),
             QStringLiteral("3|PCI#2#8 1 2604 7 2|PCI#3#8 1 2619 32 2|USB#12 2 2620 7 2"));
}

void ScriptObjectsTest::information_of_a_device_gone_from_the_project_is_a_script_error()
{
    fixture::ScriptProject project;
    QVERIFY(project.initialised);
    // The adapter the project remembers ("PCI#1#7/1101", type 0x1101): a script that
    // asked while it was plugged in keeps its information object once it is pulled out.
    mko::core::DeviceInfo* remembered = project.record("PCI#1#7");
    QVERIFY(remembered);
    // The order of these locals matters: they go in reverse, the engine first, then the owner,
    // then info, whose address the script's object was given. The engine does not take the object
    // over, as newQObject leaves it to its C++ owner unless told otherwise.
    mko::extAPI::DeviceInfo info(*remembered);
    QObject owner;
    QScriptEngine engine;
    engine.globalObject().setProperty(QStringLiteral("info"), engine.newQObject(new DeviceInfoJS(&info, &owner)));
    // Each property is read in a try of its own, so one that fails doesn't hide the others. The
    // value of the last expression is what evaluate returns, and the same text is evaluated before
    // and after the removal.
    const QString read = QStringLiteral("var seen = [];"
                                        "['name', 'state', 'bus_type', 'mko_device_type', 'modes'].forEach(function (p) {"
                                        "  try { seen.push(p + '=' + info[p]); } catch (e) { seen.push(p + ': ' + e.message); }"
                                        "});"
                                        "seen.join('|');");
    // State 0 is a missing device. The type is shown in decimal here: 0x1101 is 4096 + 256 + 1 =
    // 4353.
    QCOMPARE(engine.evaluate(read).toString(),
             QStringLiteral("name=PCI#1#7|state=0|bus_type=1|mko_device_type=4353|modes=39"));

    // The information object stays with the script while the record leaves the project. From here
    // on each of the five properties has to raise an error, and the error still names the device.
    QVERIFY(project.devices().remove_device(remembered));
    const QString gone = QStringLiteral("Устройство PCI#1#7 больше не входит в проект");
    QCOMPARE(engine.evaluate(read).toString(), QStringList({QStringLiteral("name: ") + gone,
                                                            QStringLiteral("state: ") + gone,
                                                            QStringLiteral("bus_type: ") + gone,
                                                            QStringLiteral("mko_device_type: ") + gone,
                                                            QStringLiteral("modes: ") + gone})
                                                   .join(QLatin1Char('|')));
}

void ScriptObjectsTest::core_states_map_to_script_states_data()
{
    // The states are plain numbers in the table, as script_state takes an int. Core states 2 and 3
    // both become dsReady, so a script can't tell an inspected device from a ready one, and the
    // later states move down by one: open is 4 in the core and 3 for a script, running is 5 and 4.
    QTest::addColumn<int>("core");
    QTest::addColumn<int>("script");
    QTest::newRow("missing") << 0 << int(DeviceInfoJS::dsMissing);
    QTest::newRow("busy") << 1 << int(DeviceInfoJS::dsBusy);
    QTest::newRow("ready") << 2 << int(DeviceInfoJS::dsReady);
    QTest::newRow("inspected") << 3 << int(DeviceInfoJS::dsReady);
    QTest::newRow("open") << 4 << int(DeviceInfoJS::dsPaused);
    QTest::newRow("running") << 5 << int(DeviceInfoJS::dsRunning);
}

void ScriptObjectsTest::core_states_map_to_script_states()
{
    QFETCH(int, core);
    QFETCH(int, script);
    QCOMPARE(int(mko::extAPI::script_state(core)), script);
}

void ScriptObjectsTest::state_follows_the_device()
{
    fixture::ScriptProject project;
    QVERIFY(project.initialised);
    QWidget inspector;
    project.record("USB#12")->set_inspector(&inspector);
    // One information object is asked twice and gives 3 (open) and then 4 (running), so it reads
    // the device each time and keeps no copy. The inspected USB#12 shows as 2, ready.
    QCOMPARE(run(QStringLiteral("var d = Devices.open(0, 'BC'), info = Devices.get_info(0);"
                                "var states = [info.state];"
                                "d.run(); states.push(info.state);"
                                "states.push(Devices.get_info(2).state);" // inspected
                                "return states.join();")),
             QStringLiteral("3,4,2"));
    // The widget is declared after the project and so is destroyed before it; the record must not
    // keep its address until then.
    project.record("USB#12")->set_inspector(nullptr);
}

void ScriptObjectsTest::device_objects_drive_the_device()
{
    fixture::ScriptProject project;
    QVERIFY(project.initialised);
    mko::core::DeviceInfo* record = project.record("PCI#2#8");
    // The device's run ends while the script waits for it.
    QTimer::singleShot(100, [record] { record->set_running(false); });
    QCOMPARE(run(QStringLiteral("var d = Devices.open(0, 'BC');"
                                "d.wait_for_end();" // not running: at once
                                "d.run(); var running = Devices.get_info(0).state;"
                                "d.wait_for_end();"
                                "return [running, Devices.get_info(0).state].join();")),
             QStringLiteral("4,3"));
    QCOMPARE(fixture::run_log().last(), QStringLiteral("PCI#2#8 1"));
    // The run's end leaves the device open, with its window.
    QCOMPARE(record->state(), mko::core::dsPaused);
    QVERIFY(record->control()->window());
}

void ScriptObjectsTest::device_switched_off_meanwhile_gives_a_script_error()
{
    fixture::ScriptProject project;
    QVERIFY(project.initialised);
    mko::core::DeviceInfo* record = project.record("PCI#2#8");
    // The user's switch-off is refused while the script holds the device; the program's
    // end still switches it off under the script (a step of a command already admitted).
    QTimer::singleShot(0, [record] { record->commands()->switch_off_command()->exec_admitted(); });
    // The device was not closed through Devices.close, so the text is another one than "Устройство
    // уже закрыто" and names the device. Without an error the script would return nothing and the
    // comparison would fail.
    QCOMPARE(run(QStringLiteral("var d = Devices.open(0, 'BC'); Runtime.wait(20);"
                                "try { d.run(); } catch (e) { return e.message; }")),
             QStringLiteral("Устройство PCI#2#8 не открыто"));
}

void ScriptObjectsTest::wait_keeps_events_flowing_data()
{
    QTest::addColumn<int>("wait_ms");
    QTest::addColumn<int>("timer_ms");
    QTest::newRow("a timer due during the wait") << 150 << 30;
    QTest::newRow("no time: pending events still run") << 0 << 0;
    QTest::newRow("negative: as no time") << -5 << 0;
}

void ScriptObjectsTest::wait_keeps_events_flowing()
{
    QFETCH(int, wait_ms);
    QFETCH(int, timer_ms);
    bool fired = false;
    // The test runs no event loop of its own, so only the script's wait can let this timer fire.
    QTimer::singleShot(timer_ms, [&fired] { fired = true; });
    QElapsedTimer waited;
    waited.start();
    QCOMPARE(run(QStringLiteral("Runtime.wait(%1); return 'done';").arg(wait_ms)), QStringLiteral("done"));
    QVERIFY(fired);
    // Only the lower bound is checked, since a loaded machine may take longer. For the waits of 0
    // and -5 ms it holds anyway, and the timer is what counts.
    QVERIFY(waited.elapsed() >= wait_ms);
}

void ScriptObjectsTest::execute_passes_arguments_literally_data()
{
    QTest::addColumn<QString>("call");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QByteArray>("written"); // what the program wrote into args.txt

    const QString dir = dir_.path();
    // Pasted between single quotes into a shell's command line, this text would close the quote
    // and create the file pwn. Passed on as one argument it is only text.
    const QString injected = QStringLiteral("x'; touch %1/pwn; '").arg(dir);
    QTest::newRow("printf with a blank and quotes")
        << QStringLiteral("Runtime.execute('printf', ['a b', \"%1\"])").arg(injected) << "0" << QByteArray();
    // After -c and its script, sh takes the next argument as $0, here 'sh', so "$@" begins with 'a
    // b'. printf repeats its format for each argument: 'a b' gives "a b|", whereas an argument
    // split at the blank would give "a|b|".
    QTest::newRow("arguments as given")
        << QStringLiteral("Runtime.execute('sh', ['-c', 'printf \"%s|\" \"$@\" > %1/args.txt', 'sh', 'a b', \"%2\"])")
               .arg(dir, injected)
        << "0" << ("a b|" + injected.toUtf8() + "|");
    // A command that fails is no script error: its exit status is the value of the call.
    QTest::newRow("failing command") << QStringLiteral("Runtime.execute('sh', ['-c', 'exit 3'])") << "3" << QByteArray();
}

void ScriptObjectsTest::execute_passes_arguments_literally()
{
    QFETCH(QString, call);
    QFETCH(QString, status);
    QFETCH(QByteArray, written);
    fixture::ScriptProject project;
    QVERIFY(project.initialised);
    // String() turns the status into text, so a status and an error's report are compared alike.
    QCOMPARE(run(QStringLiteral("return String(%1);").arg(call)), status);
    QVERIFY(!QFile::exists(dir_.filePath(QStringLiteral("pwn"))));
    if (!written.isEmpty())
        QCOMPARE(fixture::file_bytes(dir_.filePath(QStringLiteral("args.txt"))), written);
}

// The class with Q_OBJECT is declared in a .cpp file, so the output of moc has to be included
// here, after the class.
TAVRIN_TEST_MAIN(ScriptObjectsTest)
#include "tst_script_objects.moc"
