/*
 * Checks that a generated form holds the expected widgets, texts and focus order, that the
 * controllers announce edits of a BcConfig record correctly, and that an integer validator repairs
 * out-of-range entries. The tests build their own widgets, records and controllers on the stack,
 * so they can run in any order once initTestCase has registered the signal argument types. The
 * controller tests follow an edit from a setter into the bound record and out again as signals,
 * counted by spies. The order of two signals is recorded through order_, which controllerSetters
 * points at a local list and the two public slots append to. The configuration tests go through a
 * file in a temporary directory, because a load is what makes a record call its controller.
 */
#include "framework/io/project/config_file.h"
#include "modules/bc/bc_controllers.h"
#include "modules/bc/bcdlg_form.h"
#include "modules/bc/int_validator.h"
#include "shared/gui/dev_win_bottom_panel.h"
#include "tests/support/test_main.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QToolButton>

#include <functional>
#include <memory>
#include <vector>

namespace {

// The names of a class's objects in the form.
struct FormClass {
    // Compared with the exact run-time class from the meta-object, so a subclass of the expected
    // widget fails. A DevWinBottomPanel therefore has its own row rather than standing under
    // QWidget.
    const char* class_name;
    std::vector<const char*> names;
};

const QList<FormClass>& form_classes()
{
    // Built on the first call and kept for the whole run, so callers may hold references to its
    // rows.
    static const QList<FormClass> table = {
        {"QTabWidget", {"tabWidget"}},
        {"DevWinBottomPanel", {"devWinBottomPanel"}},
        {"QToolButton",
         {"frameIncrement", "frameDecrement", "new_msg", "del_msg", "copy_msg", "paste_msg", "msg_up", "msg_down",
          "stopsel"}},
        {"QGroupBox",
         {"msged_box", "bccw_box", "frameHandling", "grFrameTime", "groupBox_Stat", "groupBox_traceCtrl",
          "panelCommonParameters", "groupBox_4", "groupBox_5", "groupBox_6"}},
        {"QFrame", {"frameEditor", "traceEditor", "bccw_extra", "frame_a1", "frame_a2"}},
        {"QWidget", {"tab_editor", "tab_trace", "tab_config", "layoutWidget"}},
        {"QRadioButton",
         {"chan_a", "chan_b", "singleFrame", "limitedRepeat", "unlimitedRepeat", "clk12M", "clk16M", "clk24M", "clk48M",
          "useChipRam", "useBrdRam"}},
        {"QLineEdit", {"gaptime", "framecount", "frametime"}},
        {"QCheckBox",
         {"bccw_cw_re", "bccw_mem", "bccw_srbm", "bccw_rbm", "bccw_mbb", "bccw_sbbm", "bccw_sfbm", "bccw_tfbm",
          "chEstRetry", "cbExtendedTrace", "cbStoreWholeTrace", "ram4K", "cfg5gce", "noBcast", "extPower",
          "includeFrame", "cfg1soe", "cfg1fsoe", "cfg1som", "cfg1sof", "cfg1re", "cfg1dsr", "cfg4_1r_asb",
          "cfg4_2r_asb", "cfg4riss", "cfg4vmend", "cfg4vbnd"}},
        {"QPushButton", {"start", "stop", "btnTempFiles"}},
        {"QComboBox", {"cfg2ttRsl", "cfg5rts", "cfg3csz", "newMcodeSa"}},
        {"QLabel",
         {"label_4", "label_6", "label_5", "label_10", "label_7", "label_11", "label", "lbMinDurat", "label_2",
          "lbMaxDurat", "label_8", "lbResponseTimeout", "label_30", "lbRunningTime", "label_31", "lbFrameCount",
          "label_32", "lbMsgCount", "chipRam", "brdRam", "label_14", "label_15", "label_17", "label_18",
          "cfg4vmend_cont", "cfg4vbnd_cont", "label_20"}},
    };
    return table;
}

// For ASCII names only. QLatin1String reads one byte as one character, so a Cyrillic letter, two
// bytes in UTF-8, would become two wrong characters; such texts go through QString::fromUtf8
// instead.
QStringList latin(std::initializer_list<const char*> texts)
{
    QStringList list;
    for (const char* text : texts)
        list << QLatin1String(text);
    return list;
}

// Keeps the texts in index order, so one comparison checks the number of entries, their wording
// and their positions.
QStringList combo_items(const QComboBox* combo)
{
    QStringList items;
    for (int i = 0; i < combo->count(); ++i)
        items << combo->itemText(i);
    return items;
}

// Counts of a controller's signals: changed(), need_resync() and the field's own.
struct Signals {
    QSignalSpy changed;
    QSignalSpy resync;
    QSignalSpy field;
};

// One field of one controller, reached without knowing its type: the setter is called with
// the "other" value (different from the default) and the default one.
struct FieldCase {
    QObject* controller;
    // Kept as text because the signals carry different argument types; the string form of
    // QSignalSpy and connect lets one table name them all. The signature has to match the
    // declaration, or the spy finds no signal.
    const char* field_signal; // SIGNAL() text
    // Must set the value a fresh record already holds, since the test expects this call to emit
    // nothing.
    std::function<void()> set_default;
    std::function<void()> set_other;
    // Reads the BcConfig record and not the controller, which proves that the setter wrote through
    // the binding.
    std::function<bool()> holds_other;
};

} // namespace

// Qt Test runs the private slots as tests and takes the rows of a test from the slot with the same
// name plus _data. noteField and noteChanged are public slots so that they are not run as tests
// themselves.
class TestBcForm : public QObject {
    Q_OBJECT

private slots:
    // Runs once, before the tests. A spy stores signal arguments as QVariant and looks up their
    // types by name, so the names registered here are spelled as they stand in the SIGNAL() texts
    // of controllerSetters.
    void initTestCase()
    {
        // For the spies of the enumerated and text fields.
        qRegisterMetaType<BcSettings::FrameSize>("BcSettings::FrameSize");
        qRegisterMetaType<BcSettings::ModeCodeSa>("BcSettings::ModeCodeSa");
        qRegisterMetaType<std::string>("std::string");
    }

    void everyObjectHasItsClass()
    {
        QWidget widget;
        Ui::BcDlgForm form;
        form.setupUi(&widget);
        QCOMPARE(widget.objectName(), QStringLiteral("Widget"));
        for (const FormClass& row : form_classes())
            for (const char* name : row.names) {
                // The search goes through all descendants and accepts any QObject, so an object of
                // the wrong class is still found and reported as a class mismatch, not as missing.
                QObject* object = widget.findChild<QObject*>(QLatin1String(name));
                // Has to come before the class check, which dereferences the pointer; the name is
                // the failure message because a null object cannot tell which one was sought.
                QVERIFY2(object, name);
                QCOMPARE(QByteArray(object->metaObject()->className()), QByteArray(row.class_name));
            }
        QVERIFY(widget.findChild<QObject*>("vboxLayout11"));
    }

    // Checks the state setupUi alone leaves behind, before a controller or window code has touched
    // the widgets.
    void tabsCombosAndStart()
    {
        QWidget widget;
        Ui::BcDlgForm form;
        form.setupUi(&widget);
        QCOMPARE(form.tabWidget->count(), 3);
        QCOMPARE(form.tabWidget->tabText(0), QString::fromUtf8("Редактор кадра"));
        QCOMPARE(form.tabWidget->tabText(1), QString::fromUtf8("Пуск"));
        QCOMPARE(form.tabWidget->tabText(2), QString::fromUtf8("Конфигурация"));
        QCOMPARE(form.tabWidget->currentIndex(), 2);
        // Compares page pointers as well as titles, so swapped pages under the right titles are
        // noticed.
        QCOMPARE(form.tabWidget->widget(0), form.tab_editor);
        QCOMPARE(form.tabWidget->widget(2), form.tab_config);

        QCOMPARE(combo_items(form.cfg2ttRsl), latin({"64", "32", "16", "8", "4", "2"}));
        QCOMPARE(combo_items(form.cfg5rts), latin({"18.5", "22.5", "50.5", "130"}));
        QCOMPARE(combo_items(form.cfg3csz),
                 QStringList({QString::fromUtf8("512 сообщений (2048 слов)"), QString::fromUtf8("256 сообщений (1024 слова)"),
                              QString::fromUtf8("128 сообщений (512 слов)"), QString::fromUtf8("64 сообщения (256 слов)")}));
        QCOMPARE(combo_items(form.newMcodeSa), latin({"00", "31"}));
        // "31" is the second entry, so the form has to select it explicitly; a filled combo box
        // would otherwise stand on its first entry, "00". It agrees with SA_31, the default value
        // in controllerSetters.
        QCOMPARE(form.newMcodeSa->currentText(), QStringLiteral("31"));
        QCOMPARE(form.cfg5rts->currentIndex(), 0);

        QVERIFY(form.singleFrame->isChecked());
        QVERIFY(form.cfg5gce->isChecked());
        QVERIFY(form.extPower->isChecked());
        QVERIFY(!form.stop->isEnabled());
        QCOMPARE(form.framecount->text(), QStringLiteral("10"));
        QCOMPARE(form.frametime->text(), QStringLiteral("10000"));
        // Five characters are just enough for 65535, the top value used in the validator tests
        // below.
        QCOMPARE(form.gaptime->maxLength(), 5);
    }

    // The focus chain meets the Part's objects in this order (labels and pages lie between).
    void tabOrder()
    {
        QWidget widget;
        Ui::BcDlgForm form;
        form.setupUi(&widget);
        // Begins with tabWidget because the walk below starts there. Both the names and their
        // order count.
        const QStringList expected = latin(
            {"tabWidget", "frameIncrement", "frameDecrement", "new_msg", "del_msg", "copy_msg", "paste_msg", "msg_up",
             "msg_down", "chan_a", "chan_b", "gaptime", "bccw_cw_re", "bccw_mem", "bccw_srbm", "bccw_rbm", "bccw_mbb",
             "bccw_sbbm", "bccw_sfbm", "bccw_tfbm", "singleFrame", "limitedRepeat", "unlimitedRepeat", "framecount",
             "frametime", "chEstRetry", "start", "stop", "cbExtendedTrace", "cbStoreWholeTrace", "btnTempFiles",
             "clk12M", "clk16M", "clk24M", "clk48M", "useChipRam", "useBrdRam", "ram4K", "cfg5gce", "cfg2ttRsl",
             "cfg5rts", "noBcast", "cfg3csz", "cfg1soe", "cfg1fsoe", "cfg1som", "cfg1sof", "cfg1re", "cfg1dsr",
             "cfg4_1r_asb", "cfg4_2r_asb", "cfg4riss", "cfg4vmend", "cfg4vbnd", "newMcodeSa", "includeFrame",
             "devWinBottomPanel"});
        QStringList met;
        QWidget* current = form.tabWidget;
        // The focus chain is a ring, so the walk ends on meeting its first widget again. The test
        // stands at the bottom because at the top it would be false at once and nothing would be
        // visited.
        do {
            // Other widgets in the chain, such as labels, pages and inner parts of compound
            // widgets, are passed over, and a name counts only the first time it is met.
            if (expected.contains(current->objectName()) && !met.contains(current->objectName()))
                met << current->objectName();
            current = current->nextInFocusChain();
        } while (current != form.tabWidget);
        // A widget absent from the chain makes the list shorter and a misplaced one changes the
        // order, so both faults fail here.
        QCOMPARE(met, expected);
    }

    void controllerSetters_data()
    {
        QTest::addColumn<int>("which");
        // The position of a name is the row's index into the cases list of controllerSetters, so
        // both lists must keep the same order and length. A name added only here would make
        // cases.at() go out of range.
        const char* names[] = {"maxFrameSize", "messageStopOnError", "validNoDataOnBusy", "newModeCodeSa",
                               "repeatePassCount", "period", "storeWholeTrace", "guilevel", "traceFileName"};
        for (int i = 0; i < int(std::size(names)); ++i)
            QTest::newRow(names[i]) << i;
    }
    // Equal value: nothing; new value: the field's signal, then changed(); both on the bound record.
    void controllerSetters()
    {
        QFETCH(int, which);
        BcConfig config;
        BcSettingsController settings;
        BcBehaviourSettingsController behaviour;
        BcOperationalSettingsController operational;
        // Binding comes before the spies are created, because bind() itself emits need_resync()
        // and the test expects none from the setters.
        settings.bind(&config.settings);
        behaviour.bind(&config.behaviour);
        operational.bind(&config.operational);
        // The lambdas capture the local record and controllers by reference, so the cases are
        // rebuilt for each row and must not outlive this function.
        const QList<FieldCase> cases = {
            {&settings, SIGNAL(maxFrameSize_changed(BcSettings::FrameSize)),
             [&] { settings.set_maxFrameSize(BcSettings::FrameSize_64_msg); },
             [&] { settings.set_maxFrameSize(BcSettings::FrameSize_512_msg); },
             [&] { return config.settings.maxFrameSize == BcSettings::FrameSize_512_msg; }},
            {&settings, SIGNAL(messageStopOnError_changed(bool)), [&] { settings.set_messageStopOnError(false); },
             [&] { settings.set_messageStopOnError(true); }, [&] { return config.settings.messageStopOnError; }},
            {&settings, SIGNAL(validNoDataOnBusy_changed(bool)), [&] { settings.set_validNoDataOnBusy(true); },
             [&] { settings.set_validNoDataOnBusy(false); }, [&] { return !config.settings.validNoDataOnBusy; }},
            {&settings, SIGNAL(newModeCodeSa_changed(BcSettings::ModeCodeSa)),
             [&] { settings.set_newModeCodeSa(BcSettings::SA_31); }, [&] { settings.set_newModeCodeSa(BcSettings::SA_00); },
             [&] { return config.settings.newModeCodeSa == BcSettings::SA_00; }},
            {&behaviour, SIGNAL(repeatePassCount_changed(uint)), [&] { behaviour.set_repeatePassCount(1); },
             [&] { behaviour.set_repeatePassCount(7); }, [&] { return config.behaviour.repeatePassCount == 7; }},
            {&behaviour, SIGNAL(period_changed(uint)), [&] { behaviour.set_period(10000); },
             [&] { behaviour.set_period(20); }, [&] { return config.behaviour.period == 20; }},
            {&operational, SIGNAL(storeWholeTrace_changed(bool)), [&] { operational.set_storeWholeTrace(true); },
             [&] { operational.set_storeWholeTrace(false); }, [&] { return !config.operational.storeWholeTrace; }},
            {&operational, SIGNAL(guilevel_changed(int)), [&] { operational.set_guilevel(0); },
             [&] { operational.set_guilevel(1); }, [&] { return config.operational.guilevel == 1; }},
            {&operational, SIGNAL(traceFileName_changed(std::string)), [&] { operational.set_traceFileName(""); },
             [&] { operational.set_traceFileName("trace.mtr"); },
             [&] { return config.operational.traceFileName == "trace.mtr"; }},
        };
        const FieldCase& c = cases.at(which);
        // The spies watch only the controller of the chosen case; the other two stay silent
        // bystanders.
        QSignalSpy changed(c.controller, SIGNAL(changed()));
        QSignalSpy field(c.controller, c.field_signal);
        QSignalSpy resync(c.controller, SIGNAL(need_resync()));
        QList<QByteArray> order;
        // The slots take no arguments although the field signals do; Qt allows a slot to accept
        // fewer than the signal sends, so one slot serves signals of every type in the table.
        connect(c.controller, c.field_signal, this, SLOT(noteField()));
        connect(c.controller, SIGNAL(changed()), this, SLOT(noteChanged()));
        order_ = &order;

        // The record already holds this value, so neither signal may appear. The sum of both
        // counts is zero only if each is zero.
        c.set_default();
        QCOMPARE(field.count() + changed.count(), 0);
        c.set_other();
        QVERIFY(c.holds_other());
        // The spies count signals but cannot tell which came first; this list can. The field's own
        // signal must precede changed(), and each must occur exactly once.
        QCOMPARE(order, QList<QByteArray>({"field", "changed"}));
        // The same value a second time has to be a no-op, so both counts stay at 1.
        c.set_other();
        QCOMPARE(field.count(), 1);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(resync.count(), 0);
        // The list dies with this function, so the pointer is cleared and later calls of the two
        // slots do nothing.
        order_ = nullptr;
    }

    // bind(nullptr): edits its own defaults and asks for a resync; the old record stays.
    void bindToNull()
    {
        BcSettings bound;
        BcSettingsController controller(&bound);
        controller.set_retryEnable(true);
        QVERIFY(bound.retryEnable);
        QSignalSpy resync(&controller, &BcSettingsController::need_resync);
        // The controller now stands on fresh defaults, so retryEnable reads false although the
        // record that was bound still holds true.
        controller.bind(nullptr);
        QCOMPARE(resync.count(), 1);
        QVERIFY(!controller.retryEnable());
        controller.set_retryEnable(true);
        // This edit goes to the controller's own defaults; the next line shows that it did not
        // leak into the released record.
        controller.set_doubleRetry(true);
        QVERIFY(!bound.doubleRetry);
        controller.bind(&bound);
        QCOMPARE(resync.count(), 2);
        // After binding again the values come from the record: retryEnable is true from the first
        // edit, doubleRetry false because it was set only while unbound.
        QVERIFY(controller.retryEnable());
        QVERIFY(!controller.doubleRetry());

        BcConfigController config_controller;
        QSignalSpy config_resync(&config_controller, &BcConfigController::need_resync);
        // A forced resync and a bind emit the signal once each, which gives the count of 2, even
        // with nothing bound.
        config_controller.force_resync();
        config_controller.bind(nullptr);
        QCOMPARE(config_resync.count(), 2);
    }

    // A configuration read from a file or the workspace asks its controller for a resync.
    void readConfigurationResyncs()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath("frame.bccfg");
        BcConfig written;
        // Any value other than the default 10000 would do; it shows that the period really came
        // from the file.
        written.behaviour.period = 55;
        mko::io::save_device_config(&written, file);

        BcConfig read;
        BcConfigController controller;
        controller.bind(&read);
        // The link is needed in both directions: bind() tells the controller which record to edit,
        // set_controller() tells the record whom to notify after a load. Only the second one
        // brings about the resync checked here.
        read.set_controller(&controller);
        QSignalSpy resync(&controller, &BcConfigController::need_resync);
        mko::io::load_device_config(&read, file);
        QCOMPARE(read.behaviour.period, 55u);
        QCOMPARE(resync.count(), 1);

        read.set_controller(nullptr);
        // The controller is still bound to the record, but the record no longer knows it, so the
        // count stays at 1.
        mko::io::load_device_config(&read, file);
        QCOMPARE(resync.count(), 1);

        // A controller that goes away without being unset leaves no dangling pointer.
        auto gone = std::make_unique<BcConfigController>();
        read.set_controller(gone.get());
        // Destroys the controller while the record still refers to it. The record must then report
        // null, and the load that follows must run without a controller.
        gone.reset();
        QVERIFY(!read.controller());
        mko::io::load_device_config(&read, file);
    }

    void fixup_data()
    {
        QTest::addColumn<int>("bottom");
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("fixed");
        QTest::newRow("0 below 1") << 1 << "0" << "1";
        QTest::newRow("negative") << 1 << "-5" << "1";
        // Text that is no number goes to the lower bound, as the "letters" row shows with bottom
        // 0.
        QTest::newRow("empty") << 1 << "" << "1";
        QTest::newRow("above the top") << 1 << "70000" << "65535";
        // 99999999999 does not fit in 32 bits. It must still count as too large and give 65535,
        // not be taken for an unreadable number and give the bottom.
        QTest::newRow("far above the top") << 1 << "99999999999" << "65535";
        QTest::newRow("in range stays") << 1 << "123" << "123";
        QTest::newRow("letters") << 0 << "abc" << "0";
        QTest::newRow("0 in 0..65535 stays") << 0 << "0" << "0";
    }
    void fixup()
    {
        QFETCH(int, bottom);
        QFETCH(QString, input);
        bc::IntValidator validator(bottom, 65535, nullptr);
        // fixup() edits the string in place, so input holds the result that QTEST compares with
        // the "fixed" column of the row.
        validator.fixup(input);
        QTEST(input, "fixed");
    }

    // The line edit applies it when an entry is finished (Qt calls fixup for an unacceptable text).
    void lineEditFixesAFinishedEntry()
    {
        QLineEdit edit;
        // Parented to the edit but declared after it, so it is destroyed first and removes itself
        // from its parent, which then does not delete it a second time.
        bc::IntValidator validator(1, 65535, &edit);
        edit.setValidator(&validator);
        edit.show();
        edit.setFocus();
        // The "0" is below the range yet may be typed; it is corrected to 1 only when Return
        // finishes the entry.
        QTest::keyClicks(&edit, "0");
        QTest::keyClick(&edit, Qt::Key_Return);
        QCOMPARE(edit.text(), QStringLiteral("1"));
    }

public slots:
    void noteField()
    {
        if (order_)
            order_->append("field");
    }
    void noteChanged()
    {
        if (order_)
            order_->append("changed");
    }

private:
    // Null except while controllerSetters records; owned by that test, not by this object.
    QList<QByteArray>* order_ = nullptr;
};

// The .moc include that follows is needed because the Q_OBJECT class is defined in a .cpp file.
TAVRIN_TEST_MAIN(TestBcForm)
#include "tst_bc_form.moc"
