// The RT window's designer form on its own: objects and classes, the initial state, the
// form's own connections and its input masks.

#include "modules/rt/gui/rt_window.h"
#include "tests/support/test_main.h"

#include <QSet>

namespace {

// One expected widget: the object name to look up and the class its meta-object must report. The
// table below feeds both the rows of objects() and the scan for disabled widgets in
// initialState(), so an entry added there is covered by both.
struct FormObject {
    const char* name;
    const char* className;
};

// Every widget of the form, with its class.
const FormObject kObjects[] = {
        {"RTWindowClass", "QWidget"}, {"tabWidget", "QTabWidget"}, {"Start", "QWidget"}, {"traceView_", "TraceView"},
        {"frame_2", "QFrame"}, {"RTControlContainer1", "QStackedWidget"}, {"page", "QWidget"},
        {"label_11", "QLabel"}, {"EditRT2", "QLineEdit"}, {"CallRTNumPad2", "QToolButton"}, {"page_2", "QWidget"},
        {"frame_3", "QFrame"}, {"RTNumberLabel1", "QLabel"}, {"startButton", "QPushButton"},
        {"stopButton", "QPushButton"}, {"groupBox", "QGroupBox"}, {"label", "QLabel"}, {"label_RunTime", "QLabel"},
        {"label_2", "QLabel"}, {"label_TraceSize", "QLabel"}, {"groupBox_2", "QGroupBox"}, {"label_14", "QLabel"},
        {"EditPA", "QLineEdit"}, {"CallPANumPad", "QToolButton"}, {"label_15", "QLabel"},
        {"comboBufType", "QComboBox"}, {"hexEditor1", "HexEditor"}, {"label_17", "QLabel"},
        {"label_Timeout", "QLabel"}, {"saveTraceGrp_", "QGroupBox"}, {"showBSW_", "QCheckBox"},
        {"saveTrace_", "QCheckBox"}, {"chooseTmpDest_", "QPushButton"}, {"PA", "QWidget"},
        {"RTControlContainer2", "QStackedWidget"}, {"allowEdit", "QWidget"}, {"label_6", "QLabel"},
        {"EditRT", "QLineEdit"}, {"CallRTNumPad", "QToolButton"}, {"DisallowEdit", "QWidget"}, {"frame", "QFrame"},
        {"RTNumberLabel2", "QLabel"}, {"label_PAState", "QLabel"}, {"frame_Buffers", "QFrame"},
        {"groupBox_4", "QGroupBox"}, {"groupBox_3", "QGroupBox"}, {"hexEditor2", "HexEditor"},
        {"hexEditorPanel", "HexEditorPanel"}, {"bt_FakeApply", "QPushButton"}, {"groupBox_6", "QGroupBox"},
        {"rb_WC_any", "QRadioButton"}, {"rb_WC_exactly", "QRadioButton"}, {"le_WC_exactly", "QLineEdit"},
        {"label_10", "QLabel"}, {"rb_WC_from", "QRadioButton"}, {"le_WC_from", "QLineEdit"}, {"label_13", "QLabel"},
        {"le_WC_to", "QLineEdit"}, {"label_12", "QLabel"}, {"rb_WC_given", "QRadioButton"},
        {"bt_WC_busy", "QPushButton"}, {"cb_busy", "QCheckBox"}, {"ControlCommands", "QWidget"},
        {"label_4", "QLabel"}, {"label_3", "QLabel"}, {"label_5", "QLabel"}, {"label_7", "QLabel"},
        {"label_8", "QLabel"}, {"checkBox_cmd1", "QCheckBox"}, {"checkBox_cmd1_1", "QCheckBox"},
        {"checkBox_cmd2", "QCheckBox"}, {"checkBox_cmd2_1", "QCheckBox"}, {"checkBox_cmd3", "QCheckBox"},
        {"checkBox_cmd3_1", "QCheckBox"}, {"checkBox_cmd4", "QCheckBox"}, {"checkBox_cmd4_1", "QCheckBox"},
        {"checkBox_cmd5", "QCheckBox"}, {"checkBox_cmd5_1", "QCheckBox"}, {"checkBox_cmd6", "QCheckBox"},
        {"checkBox_cmd6_1", "QCheckBox"}, {"checkBox_cmd7", "QCheckBox"}, {"checkBox_cmd7_1", "QCheckBox"},
        {"checkBox_cmd8", "QCheckBox"}, {"checkBox_cmd8_1", "QCheckBox"}, {"checkBox_cmd9", "QCheckBox"},
        {"checkBox_cmd9_1", "QCheckBox"}, {"checkBox_cmd10", "QCheckBox"}, {"checkBox_cmd10_1", "QCheckBox"},
        {"lineEdit_SendVectWord", "QLineEdit"}, {"checkBox_cmd11", "QCheckBox"}, {"checkBox_cmd11_1", "QCheckBox"},
        {"lineEdit_SyncVal", "QLineEdit"}, {"lineEdit_SyncValBC", "QLineEdit"}, {"checkBox_cmd12", "QCheckBox"},
        {"checkBox_cmd12_1", "QCheckBox"}, {"checkBox_cmd13", "QCheckBox"}, {"checkBox_cmd13_1", "QCheckBox"},
        {"lineEdit_SendVSK", "QLineEdit"}, {"checkBox_cmd14", "QCheckBox"}, {"checkBox_cmd14_1", "QCheckBox"},
        {"lineEdit_BlockGTransmitter", "QLineEdit"}, {"lineEdit_BlockGTransmitterBC", "QLineEdit"},
        {"checkBox_cmd15", "QCheckBox"}, {"checkBox_cmd15_1", "QCheckBox"},
        {"lineEdit_UnblockGTransmitter", "QLineEdit"}, {"lineEdit_UnblockGTransmitterBC", "QLineEdit"},
        {"OS", "QWidget"}, {"Configuration", "QWidget"}, {"DetailedView", "QComboBox"}, {"lbPowerTitle", "QLabel"},
        {"lbPower", "QLabel"}, {"importTrace_", "QPushButton"}, {"exportTrace_", "QPushButton"},
        {"switchOff_Button", "QPushButton"}, {"closeWindow_bt", "QPushButton"},};

// Builds the bare form on a plain QWidget, with none of the window's own code, so any reaction a
// test sees comes from setupUi() or from the widgets themselves. The pointers in ui refer to
// descendants of top, which deletes them, so they must not be used after the Form is gone.
struct Form {
    Form() { ui.setupUi(&top); }
    QWidget top;
    Ui::RTWindowClass ui;
};

// Reads the entries in index order, so comparing the result checks the number and order of the
// entries as well as their texts.
QStringList items(const QComboBox* box)
{
    QStringList texts;
    for (int i = 0; i < box->count(); ++i)
        texts << box->itemText(i);
    return texts;
}

} // namespace

// Each test function builds a fresh Form, so clicks and typed text never carry over from one data
// row to the next.
class TestRtWindowForm : public QObject {
    Q_OBJECT

private slots:
    // One row per widget, tagged with its object name, so a missing or retyped widget fails its
    // own row and the others still run.
    void objects_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("className");
        for (const FormObject& object : kObjects)
            QTest::newRow(object.name) << QString::fromLatin1(object.name) << QString::fromLatin1(object.className);
    }
    void objects()
    {
        QFETCH(QString, name);
        QFETCH(QString, className);
        Form form;
        // findChild() searches descendants only and never returns top itself, so the row for the
        // root, RTWindowClass, has to be matched by name first.
        QWidget* widget = name == form.top.objectName() ? &form.top : form.top.findChild<QWidget*>(name);
        QVERIFY2(widget, qPrintable(name));
        // className() gives the most derived class that has a meta-object, so the match is exact:
        // a promoted HexEditor replaced by a plain QWidget fails here even though the lookup
        // succeeds.
        QCOMPARE(QString::fromLatin1(widget->metaObject()->className()), className);
    }

    void initialState()
    {
        Form form;
        Ui::RTWindowClass& ui = form.ui;
        QCOMPARE(form.top.size(), QSize(621, 519));
        QCOMPARE(ui.tabWidget->currentWidget(), ui.Start);
        QCOMPARE(ui.RTControlContainer1->currentWidget(), ui.page_2);
        QCOMPARE(ui.RTControlContainer2->currentWidget(), ui.allowEdit);
        QVERIFY(ui.rb_WC_any->isChecked());
        QStringList tabs;
        for (int i = 0; i < ui.tabWidget->count(); ++i)
            tabs << ui.tabWidget->tabText(i);
        QCOMPARE(tabs, QStringList({"Пуск", "Подадрес", "Команды управления", "ОС", "Конфигурация"}));
        QCOMPARE(items(ui.comboBufType), QStringList({"Приёма", "Передачи"}));
        QCOMPARE(items(ui.DetailedView), QStringList({"Кратко", "Детально"}));
        QCOMPARE(ui.traceView_->mode(), TraceView::RTMode);
        // children() also lists layouts and other non-widget objects, so these two pages must hold
        // nothing at all, not even an empty layout.
        QVERIFY(ui.OS->children().isEmpty());
        QVERIFY(ui.Configuration->children().isEmpty());

        // Only widgets disabled in their own right belong here; a widget that is grey just because
        // its parent is disabled does not.
        QStringList disabled = {"le_WC_exactly", "le_WC_from", "le_WC_to", "bt_WC_busy", "exportTrace_",
                                        "lineEdit_SyncVal", "lineEdit_SyncValBC", "lineEdit_BlockGTransmitter",
                                        "lineEdit_BlockGTransmitterBC", "lineEdit_UnblockGTransmitter",
                                        "lineEdit_UnblockGTransmitterBC"};
        QStringList found;
        for (const FormObject& object : kObjects) {
            // The lookup gives null for the root's entry, since top is not its own descendant,
            // hence the null check below.
            auto* widget = form.top.findChild<QWidget*>(QString::fromLatin1(object.name));
            // WA_ForceDisabled marks an explicit setEnabled(false) on this very widget.
            // isEnabled() would also be false for children of a disabled parent and would add them
            // to the list.
            if (widget && widget->testAttribute(Qt::WA_ForceDisabled))
                found << widget->objectName();
        }
        // found is in table order and disabled in the order written above, so both are sorted to
        // make the comparison independent of order.
        found.sort();
        disabled.sort();
        QCOMPARE(found.join(QLatin1Char(' ')), disabled.join(QLatin1Char(' ')));
    }

    // Each rule's radio button enables the fields of its rule; losing the check disables them.
    void ruleButtonsEnableTheirFields_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QStringList>("enabled");
        // This rule has no fields, so all four must end up disabled, including the two that the
        // first click enabled.
        QTest::newRow("any") << "rb_WC_any" << QStringList();
        QTest::newRow("exactly") << "rb_WC_exactly" << QStringList({"le_WC_exactly"});
        QTest::newRow("from") << "rb_WC_from" << QStringList({"le_WC_from", "le_WC_to"});
        QTest::newRow("given") << "rb_WC_given" << QStringList({"bt_WC_busy"});
    }
    void ruleButtonsEnableTheirFields()
    {
        QFETCH(QString, button);
        QFETCH(QStringList, enabled);
        Form form;
        // Start from another rule, so that the button checked first loses its check.
        form.ui.rb_WC_from->click();
        // In the "from" row this clicks a button that is already checked; an exclusive radio
        // button stays checked, so its two fields must stay enabled.
        form.top.findChild<QRadioButton*>(button)->click();
        // All four fields are checked in every row, not just the enabled ones. For "exactly",
        // le_WC_exactly must be enabled, while le_WC_from and le_WC_to, enabled by the first
        // click, must be disabled again. isEnabledTo() looks at the field and its ancestors below
        // top.
        for (const char* field : {"le_WC_exactly", "le_WC_from", "le_WC_to", "bt_WC_busy"})
            QCOMPARE(form.top.findChild<QWidget*>(QString::fromLatin1(field))->isEnabledTo(&form.top),
                     enabled.contains(QString::fromLatin1(field)));
    }

    void closeButtonClosesTheWindow()
    {
        Form form;
        form.top.show();
        // Makes sure the window really came up, so that its being hidden at the end is the effect
        // of the click.
        QVERIFY(QTest::qWaitForWindowExposed(&form.top));
        // The form's own connection has to do the closing. top is a member of a local object, so
        // the form must not set WA_DeleteOnClose on it.
        form.ui.closeWindow_bt->click();
        QVERIFY(!form.top.isVisible());
    }

    // Data words take up to four hexadecimal digits in upper case; numbers two decimal digits.
    void inputMasks_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("text");
        // The letters are raised to A and B, 1 and 2 fill the remaining places, and x and 9 find
        // no room.
        QTest::newRow("data word") << "lineEdit_SendVectWord" << "ab12x9" << "AB12";
        // z is not a hexadecimal digit and is dropped, so 0 takes the second place.
        QTest::newRow("BIT word") << "lineEdit_SendVSK" << "fz0" << "F0";
        // a is refused, 1 and 2 fill both places, and 3 is left over.
        QTest::newRow("address") << "EditRT" << "1a23" << "12";
        // One digit is enough: text() leaves out the unfilled place of the mask.
        QTest::newRow("subaddress") << "EditPA" << "7" << "7";
    }
    void inputMasks()
    {
        QFETCH(QString, field);
        QFETCH(QString, typed);
        Form form;
        auto* edit = form.top.findChild<QLineEdit*>(field);
        // Clears any text the form starts with and returns the cursor to the first place of the
        // mask; otherwise the keys could land after or among existing characters and change the
        // result.
        edit->selectAll();
        edit->del();
        edit->setCursorPosition(0);
        QTest::keyClicks(edit, typed);
        // QTEST fetches the expected value from the "text" column itself, which is why there is no
        // QFETCH for it.
        QTEST(edit->text(), "text");
    }
};

// The test class is declared in this source file, so its moc output must be included here for its
// meta-object to be compiled.
TAVRIN_TEST_MAIN(TestRtWindowForm)
#include "tst_rt_window_form.moc"
