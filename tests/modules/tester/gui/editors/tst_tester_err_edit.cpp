// The fault editor: its form, the fault each choice produces (checked against the text the
// word then renders as), showing faults without announcing them, and recalling the last one.

#include "modules/tester/gui/editors/tester_err_edit.h"
#include "modules/tester/model/program_nodes.h"
#include "modules/tester/text/item_texts.h"
#include "shared/text/text_block.h"
#include "tests/support/test_main.h"

#include <QSignalSpy>

using Tester::ErrorDefWidget;

namespace {

// The thirteen controls that belong to one fault kind each.
QStringList parameterControls()
{
    // These are the object names set in the form, captions included, because a caption is enabled
    // and disabled together with its box. The types differ, so the tests look them up as plain
    // QWidget.
    return {"lengthCmBox",       "noJumpSpBox",         "noJumpLabel",      "noJumpCmBox",
            "shiftJumpLabel_PosPrefix", "shiftJumpSpBox_Pos", "shiftCert", "shiftJumpLabel_ByPrefix",
            "shiftJumpSpBox_By", "shiftJumpLabel_BySuffix", "syncFormCmBox", "shiftDirection", "skipBitnumber"};
}

// One radio button for each fault kind; checking one unchecks the others.
QStringList kindButtons() { return {"lengthRB", "noJumpRB", "shiftJumpRB", "syncFormRB", "invParityRB", "skipBit"}; }

// Finds a control by type and object name at any depth. A wrong name or a wrong type both give
// null, and qFatal then ends the run with the name instead of letting the caller dereference null.
template <class T>
T* child(TesterErrEdit& editor, const QString& name)
{
    T* widget = editor.findChild<T*>(name);
    if (!widget)
        qFatal("no %s", qPrintable(name));
    return widget;
}

// A user's choice of a list item (what `activated` reports).
void choose(QComboBox* box, int index)
{
    // setCurrentIndex() does not send `activated`, which Qt keeps for user actions, so it is
    // emitted by hand. The index is set first so that a slot reading the box already sees the new
    // item.
    box->setCurrentIndex(index);
    emit box->activated(index);
}

// The spy must hold at least one signal, since last() on an empty list is not allowed. Earlier
// signals are ignored: one user action may touch several controls, and the final state is what
// counts.
ErrorDefWidget lastEmitted(const QSignalSpy& spy)
{
    return spy.last().at(0).value<ErrorDefWidget>();
}

// The fault text a generated word with this fault renders as.
QString rendered(const ErrorDefWidget& value, Tester::Synchro sync = Tester::DataWord)
{
    // The fault is copied field by field because the editor's value holds `detail` as a plain
    // number while the word wants the enumeration. `error` must be set as well, to mark the word
    // as faulty.
    Tester::WordGSW word;
    word.sync = sync;
    word.error = true;
    word.error_def.detail = static_cast<Tester::ErrorDetail>(value.detail);
    word.error_def.x = value.x;
    word.error_def.y = value.y;
    word.error_def.high = value.high;
    TextBlock block(200);
    tst::render_generated_word(block, &word, 0, 0);
    QString text;
    // The pieces are joined without separators, so callers can search the result with contains()
    // without caring how the text was split.
    for (const TextBlock::Line& line : block.lines())
        text += line.text;
    return text;
}

// Adding 1.0 to both sides is needed because qFuzzyCompare is unreliable when one operand is zero,
// and y is 0 for every kind but the shift. The other fields must match exactly, even those the
// kind does not use.
bool same(const ErrorDefWidget& a, const ErrorDefWidget& b)
{
    return a.detail == b.detail && a.x == b.x && qFuzzyCompare(1.0 + a.y, 1.0 + b.y) && a.high == b.high;
}

// Used as the failure message, in the order detail, x, y, high, since a failed same() would
// otherwise report only false.
QByteArray describe(const ErrorDefWidget& v)
{
    return QStringLiteral("(%1, %2, %3, %4)").arg(v.detail).arg(v.x).arg(v.y).arg(v.high).toUtf8();
}

// def(0) is "no fault", and the defaults fit kinds that need only a detail number, such as parity
// (20).
ErrorDefWidget def(int detail, int x = 0, double y = 0.0, bool high = false)
{
    ErrorDefWidget value;
    value.detail = detail;
    value.x = x;
    value.y = y;
    value.high = high;
    return value;
}

} // namespace

// Each test builds its own editor, so no remembered fault leaks from one test to the next. User
// actions are imitated with click(), setValue() on a box or choose(), and their effect is read
// from valueChanged; TesterErrEdit::setValue() stands for the program showing a word's fault.
class TesterErrEditTest : public QObject {
    Q_OBJECT

private slots:
    void formObjects_data()
    {
        // Names such as horizontalLayout belong to container widgets, while hboxLayout and its kin
        // are the layouts inside them, so the expected class is listed next to each name.
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("className");
        const QList<QPair<QString, QString>> objects = {
            {"horizontalLayout_3", "QWidget"},        {"hboxLayout", "QHBoxLayout"},
            {"shiftJumpLabel_ByPrefix", "QLabel"},    {"shiftJumpSpBox_By", "QDoubleSpinBox"},
            {"shiftJumpLabel_BySuffix", "QLabel"},    {"horizontalLayout", "QWidget"},
            {"hboxLayout1", "QHBoxLayout"},           {"shiftJumpLabel_PosPrefix", "QLabel"},
            {"shiftCert", "QComboBox"},               {"shiftJumpSpBox_Pos", "QSpinBox"},
            {"horizontalLayout_2", "QWidget"},        {"hboxLayout2", "QHBoxLayout"},
            {"noJumpLabel", "QLabel"},                {"noJumpCmBox", "QComboBox"},
            {"shiftDirection", "QComboBox"},          {"skipBitnumber", "QSpinBox"},
            {"noJumpSpBox", "QSpinBox"},              {"skipBit", "QRadioButton"},
            {"invParityRB", "QRadioButton"},          {"shiftJumpRB", "QRadioButton"},
            {"noJumpRB", "QRadioButton"},             {"lengthRB", "QRadioButton"},
            {"lengthCmBox", "QComboBox"},             {"syncFormCmBox", "QComboBox"},
            {"syncFormRB", "QRadioButton"},           {"label", "QLabel"},
        };
        for (const auto& object : objects)
            QTest::newRow(qPrintable(object.first)) << object.first << object.second;
    }
    void formObjects()
    {
        QFETCH(QString, name);
        QFETCH(QString, className);
        TesterErrEdit editor;
        // Searched as QObject because a layout is not a QWidget. The exact class name is compared
        // afterwards, so a subclass with its own meta-object would not pass for the listed type.
        QObject* object = editor.findChild<QObject*>(name);
        QVERIFY2(object, qPrintable(name));
        QCOMPARE(QString::fromLatin1(object->metaObject()->className()), className);
    }

    void newEditorShowsNoFault()
    {
        TesterErrEdit editor;
        QCOMPARE(editor.objectName(), QString("TesterErrEdit"));
        QCOMPARE(editor.minimumSize(), QSize(300, 350));
        QCOMPARE(editor.maximumSize(), QSize(300, 350));
        // No kind is chosen yet, but all of them can be; the parameter controls stay disabled
        // until their kind is.
        for (const QString& name : kindButtons()) {
            QVERIFY2(!child<QRadioButton>(editor, name)->isChecked(), qPrintable(name));
            QVERIFY2(child<QRadioButton>(editor, name)->isEnabled(), qPrintable(name));
        }
        for (const QString& name : parameterControls())
            QVERIFY2(!child<QWidget>(editor, name)->isEnabled(), qPrintable(name));
        // 4 is the lowest bit these boxes offer, the one bitBoxesWrap reaches by stepping up from
        // 20.
        for (const QString& name : QStringList{"noJumpSpBox", "skipBitnumber", "shiftJumpSpBox_Pos"})
            QCOMPARE(child<QSpinBox>(editor, name)->value(), 4);
        QCOMPARE(child<QDoubleSpinBox>(editor, "shiftJumpSpBox_By")->text(), QString("0.00"));
        QCOMPARE(child<QComboBox>(editor, "shiftCert")->currentText(), QString("середине разряда"));
        // Detail 0 is the value for no fault.
        QCOMPARE(editor.value().detail, 0);
    }

    void bitBoxesWrap_data()
    {
        QTest::addColumn<QString>("name");
        for (const char* name : {"noJumpSpBox", "skipBitnumber", "shiftJumpSpBox_Pos"})
            QTest::newRow(name) << QString::fromLatin1(name);
    }
    void bitBoxesWrap()
    {
        QFETCH(QString, name);
        TesterErrEdit editor;
        QSpinBox* box = child<QSpinBox>(editor, name);
        // 20 is the top of the range: one step up must land on 4, and one step down from there
        // must return to 20.
        box->setValue(20);
        box->stepUp();
        QCOMPARE(box->value(), 4);
        box->stepDown();
        QCOMPARE(box->value(), 20);
    }

    void shiftAmountStepsTo499_92()
    {
        TesterErrEdit editor;
        QSignalSpy spy(&editor, &TesterErrEdit::valueChanged);
        // The shift kind must be chosen first, because the amount box is disabled until then.
        child<QRadioButton>(editor, "shiftJumpRB")->click();
        QDoubleSpinBox* box = child<QDoubleSpinBox>(editor, "shiftJumpSpBox_By");
        // Twelve steps of 41.66 make 499.92, the largest amount.
        for (int step = 1; step <= 12; ++step) {
            box->stepUp();
            // Every step is a whole number of steps, so rounding down never pulls it back.
            QCOMPARE(box->value(), step * 41.66);
        }
        QCOMPARE(box->text(), QString("499.92"));
        // Unlike the bit boxes this one does not wrap: a step at the top leaves the amount as it
        // is, and the last fault announced still carries it.
        box->stepUp();
        QCOMPARE(box->text(), QString("499.92"));
        QVERIFY(qFuzzyCompare(lastEmitted(spy).y, 499.92));
    }

    void shiftAmountRoundsDownToSteps_data()
    {
        QTest::addColumn<double>("typed");
        QTest::addColumn<QString>("shown");
        // 100 / 41.66 is about 2.4, so two whole steps remain: 2 * 41.66 = 83.32.
        QTest::newRow("100") << 100.0 << "83.32";
        // One hundredth short of a step counts as no step at all.
        QTest::newRow("below one step") << 41.65 << "0.00";
        // 3 * 41.66 is a whole number of steps, but the division may come out just under 3 in
        // floating point; a bare round-down would then lose a step and show 83.32.
        QTest::newRow("three steps exactly") << 124.98 << "124.98";
        QTest::newRow("top") << 499.92 << "499.92";
    }
    void shiftAmountRoundsDownToSteps()
    {
        QFETCH(double, typed);
        QFETCH(QString, shown);
        TesterErrEdit editor;
        QSignalSpy spy(&editor, &TesterErrEdit::valueChanged);
        child<QRadioButton>(editor, "shiftJumpRB")->click();
        QDoubleSpinBox* box = child<QDoubleSpinBox>(editor, "shiftJumpSpBox_By");
        box->setValue(typed);
        // The box itself must take the rounded amount, not only the emitted fault, so that the
        // user sees what will be used.
        QCOMPARE(box->text(), shown);
        QCOMPARE(QString::number(lastEmitted(spy).y, 'f', 2), shown);
    }

    // Each choice, made as a user makes it, gives a fault whose text says what its label says.
    void choiceRendersAsItsLabel_data()
    {
        // An empty combo or spin name means the row leaves that control alone, and its item or
        // spinValue is then ignored. Controls a row does not name keep their initial choice.
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("combo");
        QTest::addColumn<int>("item");
        QTest::addColumn<QString>("spin");
        QTest::addColumn<int>("spinValue");
        QTest::addColumn<int>("detail");
        QTest::addColumn<int>("x");
        QTest::addColumn<bool>("high");
        QTest::addColumn<QString>("text");

        const QStringList lengths = {"-3", "-2", "-1", "+1", "+2", "+3"};
        // Listed in the order of the combo box, not of the numbers: the shortenings count up from
        // 21 (-1) to 23 (-3), the lengthenings from 24 (+1) to 26 (+3).
        const int lengthDetails[] = {23, 22, 21, 24, 25, 26};
        for (int item = 0; item < 6; ++item)
            QTest::newRow(qPrintable("length " + lengths[item])) << "lengthRB" << "lengthCmBox" << item << "" << 0
                                                                 << lengthDetails[item] << 0 << false
                                                                 << QString("(!ДЛИНА %1 Р.)").arg(lengths[item]);
        // For the start of a bit x is 2 * bit - 2, so bit 20 gives 38 and, in the next row, bit 6
        // gives 10.
        QTest::newRow("no crossing, low") << "noJumpRB" << "noJumpCmBox" << 0 << "noJumpSpBox" << 20 << 27 << 38
                                          << false << "(!УДЕРЖАНИЕ 20 Р. НИЗ.)";
        QTest::newRow("no crossing, high") << "noJumpRB" << "noJumpCmBox" << 1 << "noJumpSpBox" << 6 << 27 << 10
                                           << true << "(!УДЕРЖАНИЕ 6 Р. ВЫС.)";
        // The middle of a bit is one further than its start: 2 * 5 - 1 = 9. The direction list is
        // not touched, so this also checks that a shift goes left (15) at first.
        QTest::newRow("shift left, middle") << "shiftJumpRB" << "shiftCert" << 1 << "shiftJumpSpBox_Pos" << 5 << 15
                                            << 9 << false << "(!СДВИГ ВЛЕВО СЕРЕД. 5 Р. НА 0 НС)";
        // The start of bit 7 is 2 * 7 - 2 = 12.
        QTest::newRow("shift left, start") << "shiftJumpRB" << "shiftCert" << 0 << "shiftJumpSpBox_Pos" << 7 << 15
                                           << 12 << false << "(!СДВИГ ВЛЕВО НАЧ. 7 Р. НА 0 НС)";
        // For the sync signal x is a fixed 3, and the bit number 7 set in the box must have no
        // effect.
        QTest::newRow("shift left, sync") << "shiftJumpRB" << "shiftCert" << 2 << "shiftJumpSpBox_Pos" << 7 << 15 << 3
                                          << false << "(!СДВИГ ВЛЕВО СИНХРОСИГНАЛА НА 0 НС)";
        // Only the direction is chosen here, so the position stays at the initial middle of the
        // bit, and bit 5 gives 9 again.
        QTest::newRow("shift right") << "shiftJumpRB" << "shiftDirection" << 1 << "shiftJumpSpBox_Pos" << 5 << 16
                                     << 9 << false << "(!СДВИГ ВПРАВО СЕРЕД. 5 Р. НА 0 НС)";
        QTest::newRow("parity") << "invParityRB" << "" << 0 << "" << 0 << 20 << 0 << false << "(!ЧЕТНОСТЬ)";
        // A skip uses the start-of-bit rule: 2 * 12 - 2 = 22.
        QTest::newRow("skip") << "skipBit" << "" << 0 << "skipBitnumber" << 12 << 28 << 22 << false
                              << "(!ПРОСКОК В 12 Р.)";
        // The list order differs from the detail numbers: item 0 gives 2 and item 1 gives 1. The
        // text column stays empty because the expected text depends on the word's sync and is cut
        // from the item's label in the test.
        const int syncDetails[] = {2, 1, 4, 3};
        for (int item = 0; item < 4; ++item)
            QTest::newRow(qPrintable(QString("sync form %1").arg(item)))
                << "syncFormRB" << "syncFormCmBox" << item << "" << 0 << syncDetails[item] << 0 << false << "";
    }
    void choiceRendersAsItsLabel()
    {
        QFETCH(QString, kind);
        QFETCH(QString, combo);
        QFETCH(int, item);
        QFETCH(QString, spin);
        QFETCH(int, spinValue);
        QFETCH(int, detail);
        QFETCH(int, x);
        QFETCH(bool, high);
        QFETCH(QString, text);

        TesterErrEdit editor;
        QSignalSpy spy(&editor, &TesterErrEdit::valueChanged);
        child<QRadioButton>(editor, kind)->click();
        // Choosing the kind alone must already announce a fault, before any parameter is touched.
        QVERIFY(!spy.isEmpty());
        if (!spin.isEmpty())
            child<QSpinBox>(editor, spin)->setValue(spinValue);
        // The list is chosen after the bit number, so where a row sets both, the last signal has
        // to carry the two together.
        if (!combo.isEmpty()) {
            QVERIFY2(child<QComboBox>(editor, combo)->isEnabled(), "the kind enables its list");
            choose(child<QComboBox>(editor, combo), item);
        }
        const ErrorDefWidget value = lastEmitted(spy);
        QCOMPARE(value.detail, detail);
        QCOMPARE(value.x, x);
        QCOMPARE(value.high, high);
        // The editor's own value must agree with what it announced.
        QCOMPARE(editor.value().detail, detail);

        if (kind == "syncFormRB") {
            // "110000-(КC/OC) 001111-(CД)": the command/status form, then the data form.
            const QString label = child<QComboBox>(editor, combo)->itemText(item);
            // The first six characters are the command/status pattern, 110000 in the label above;
            // the data pattern 001111 starts at index 15, after "110000-(КC/OC) ". The same detail
            // renders differently for the two kinds of word, so both are checked.
            QVERIFY(rendered(value, Tester::Com_StatWord).contains("(!СИНХРО " + label.left(6) + ")"));
            QVERIFY(rendered(value, Tester::DataWord).contains("(!СИНХРО " + label.mid(15, 6) + ")"));
        } else {
            QVERIFY2(rendered(value).contains(text), qPrintable(rendered(value)));
        }
    }

    void syncFormRadioRecallsLastChosenForm()
    {
        TesterErrEdit editor;
        QSignalSpy spy(&editor, &TesterErrEdit::valueChanged);
        child<QRadioButton>(editor, "syncFormRB")->click();
        // The first form in the list gives detail 2, with x, y and high left at their zero values.
        QVERIFY(same(lastEmitted(spy), def(2)));
        choose(child<QComboBox>(editor, "syncFormCmBox"), 2);
        QCOMPARE(lastEmitted(spy).detail, 4);
        // Going to another kind and back must bring back detail 4, the form chosen last, and not
        // the list's first one, 2.
        child<QRadioButton>(editor, "invParityRB")->click();
        child<QRadioButton>(editor, "syncFormRB")->click();
        QVERIFY(same(lastEmitted(spy), def(4)));
        QCOMPARE(child<QComboBox>(editor, "syncFormCmBox")->currentIndex(), 2);
    }

    void onlyTheChosenKindsControlsAreEnabled()
    {
        TesterErrEdit editor;
        child<QRadioButton>(editor, "shiftJumpRB")->click();
        QVERIFY(child<QWidget>(editor, "shiftJumpSpBox_By")->isEnabled());
        // Item 2 places the shift in the sync signal, where the bit number means nothing, so its
        // box is disabled although the shift kind is still chosen.
        choose(child<QComboBox>(editor, "shiftCert"), 2);
        QVERIFY(!child<QWidget>(editor, "shiftJumpSpBox_Pos")->isEnabled());
        // Changing the kind must disable every control of the shift, including those enabled by
        // the choices above, and leave just the skip's own bit box enabled.
        child<QRadioButton>(editor, "skipBit")->click();
        QVERIFY(!child<QRadioButton>(editor, "shiftJumpRB")->isChecked());
        for (const QString& name : parameterControls())
            QCOMPARE(child<QWidget>(editor, name)->isEnabled(), name == "skipBitnumber");
    }

    // Every fault the editor can produce is shown so that the shown controls give it back.
    void setValueRoundTrips_data()
    {
        QTest::addColumn<int>("detail");
        QTest::addColumn<int>("x");
        QTest::addColumn<double>("y");
        QTest::addColumn<bool>("high");
        // The details covered are 1 to 4, 15, 16 and 20 to 28; each shift row also varies the
        // position or the amount.
        for (int detail = 1; detail <= 4; ++detail)
            QTest::newRow(qPrintable(QString("sync %1").arg(detail))) << detail << 0 << 0.0 << false;
        // An odd x is the middle of a bit: (9 + 1) / 2 = bit 5.
        QTest::newRow("shift left middle") << 15 << 9 << 83.32 << false;
        // The upper limits together: x = 38 is the start of bit 20, and 499.92 is the largest
        // amount.
        QTest::newRow("shift right start") << 16 << 38 << 499.92 << false;
        // By the usual rule x = 3 would be the middle of bit 2, below the lowest bit offered, so
        // it has to be shown as the sync signal instead.
        QTest::newRow("shift in sync") << 16 << 3 << 41.66 << false;
        QTest::newRow("parity") << 20 << 0 << 0.0 << false;
        for (int detail = 21; detail <= 26; ++detail)
            QTest::newRow(qPrintable(QString("length %1").arg(detail))) << detail << 0 << 0.0 << false;
        QTest::newRow("no crossing high") << 27 << 10 << 0.0 << true;
        // x = 6 is the start of bit 4, the lowest one: 6 / 2 + 1 = 4.
        QTest::newRow("no crossing low") << 27 << 6 << 0.0 << false;
        // x = 18 is the start of bit 10: 18 / 2 + 1.
        QTest::newRow("skip") << 28 << 18 << 0.0 << false;
    }
    void setValueRoundTrips()
    {
        QFETCH(int, detail);
        QFETCH(int, x);
        QFETCH(double, y);
        QFETCH(bool, high);
        const ErrorDefWidget shown = def(detail, x, y, high);
        TesterErrEdit editor;
        QSignalSpy spy(&editor, &TesterErrEdit::valueChanged);
        editor.setValue(shown);
        // Showing a real fault must stay silent; otherwise merely selecting a word would look like
        // an edit by the user.
        QCOMPARE(spy.count(), 0);
        // Proves only that the value is held. The step below, which reads the widgets back, proves
        // that they display it.
        QVERIFY(same(editor.value(), shown));

        // Rebuild the value from what the widgets show, as a user's touch of the kind's
        // parameter would; the words must come back unchanged.
        if (detail <= 4)
            emit child<QComboBox>(editor, "syncFormCmBox")
                ->activated(child<QComboBox>(editor, "syncFormCmBox")->currentIndex());
        else if (detail <= 16)
            emit child<QComboBox>(editor, "shiftCert")->activated(child<QComboBox>(editor, "shiftCert")->currentIndex());
        else if (detail == 20)
            child<QRadioButton>(editor, "invParityRB")->click();
        else if (detail <= 26)
            emit child<QComboBox>(editor, "lengthCmBox")
                ->activated(child<QComboBox>(editor, "lengthCmBox")->currentIndex());
        else if (detail == 27)
            emit child<QComboBox>(editor, "noJumpCmBox")
                ->activated(child<QComboBox>(editor, "noJumpCmBox")->currentIndex());
        else
            child<QRadioButton>(editor, "skipBit")->click();
        // One touch, one signal. In the parity and skip rows the button is already checked, so
        // click() toggles nothing and sends only `clicked`; the editor has to answer that too.
        QCOMPARE(spy.count(), 1);
        QVERIFY2(same(lastEmitted(spy), shown), describe(lastEmitted(spy)).constData());
    }

    void setValueShowsTheFaultsControls()
    {
        TesterErrEdit editor;
        // Detail 16 is a shift to the right, x = 9 the middle of bit 5, and 83.32 two steps.
        editor.setValue(def(16, 9, 83.32));
        QVERIFY(child<QRadioButton>(editor, "shiftJumpRB")->isChecked());
        QCOMPARE(child<QComboBox>(editor, "shiftDirection")->currentText(), QString("вправо"));
        QCOMPARE(child<QComboBox>(editor, "shiftCert")->currentText(), QString("середине разряда"));
        QCOMPARE(child<QSpinBox>(editor, "shiftJumpSpBox_Pos")->value(), 5);
        QCOMPARE(child<QDoubleSpinBox>(editor, "shiftJumpSpBox_By")->text(), QString("83.32"));
        // The same editor is reused on purpose: the second fault must replace the first one's
        // controls. x = 10 is the start of bit 6.
        editor.setValue(def(27, 10, 0.0, true));
        QVERIFY(child<QRadioButton>(editor, "noJumpRB")->isChecked());
        QCOMPARE(child<QSpinBox>(editor, "noJumpSpBox")->value(), 6);
        QCOMPARE(child<QComboBox>(editor, "noJumpCmBox")->currentText(), QString("высокий"));
        // Nothing of the earlier shift may stay enabled.
        for (const QString& name : parameterControls())
            QCOMPARE(child<QWidget>(editor, name)->isEnabled(),
                     name == "noJumpSpBox" || name == "noJumpLabel" || name == "noJumpCmBox");
    }

    void noFaultRecallsTheLastFault_data()
    {
        // The remembered fault can come from two sources, a user's choice or an earlier
        // setValue(), and both rows must end in the same state.
        QTest::addColumn<bool>("emitted");
        QTest::newRow("emitted by the user") << true;
        QTest::newRow("shown for another word") << false;
    }
    void noFaultRecallsTheLastFault()
    {
        QFETCH(bool, emitted);
        TesterErrEdit editor;
        editor.setValue(def(27, 10, 0.0, true)); // an earlier word's fault
        // `high` is true because the parity click takes it over from the fault shown before, while
        // x goes from 10 back to 0.
        ErrorDefWidget last = def(20, 0, 0.0, true);
        if (emitted)
            child<QRadioButton>(editor, "invParityRB")->click(); // keeps the level it does not use
        else
            editor.setValue(last);
        QVERIFY(same(editor.value(), last));
        // Created only now, so that the signal sent by the click in the first row is not counted.
        QSignalSpy spy(&editor, &TesterErrEdit::valueChanged);
        // For a word without a fault the editor offers the last fault again. This call to
        // setValue() does announce its result, since the value held is no longer the one passed
        // in.
        editor.setValue(def(0));
        QCOMPARE(spy.count(), 1);
        QVERIFY(same(lastEmitted(spy), last));
        QVERIFY(child<QRadioButton>(editor, "invParityRB")->isChecked());
        // The value now is the recalled fault, not detail 0.
        QVERIFY(same(editor.value(), last));
    }

    void firstNoFaultShowsNothing()
    {
        // A fresh editor has no fault to recall, so "no fault" stays what it is: no signal and no
        // button checked.
        TesterErrEdit editor;
        QSignalSpy spy(&editor, &TesterErrEdit::valueChanged);
        editor.setValue(def(0));
        QCOMPARE(spy.count(), 0);
        for (const QString& name : kindButtons())
            QVERIFY(!child<QRadioButton>(editor, name)->isChecked());
    }

    void faultNotOfferedIsKeptAndLocked_data()
    {
        QTest::addColumn<int>("detail");
        // 17 to 19 lie between the shifts (15, 16) and parity (20), 29 is one past the skip (28),
        // and -1 is below "no fault".
        for (int detail : {17, 18, 19, 29, -1})
            QTest::newRow(qPrintable(QString::number(detail))) << detail;
    }
    void faultNotOfferedIsKeptAndLocked()
    {
        QFETCH(int, detail);
        TesterErrEdit editor;
        // Gives the editor an offered fault, detail 28, to remember; the end of the test expects
        // it back. The spy is created afterwards and so misses this signal.
        child<QRadioButton>(editor, "skipBit")->click();
        QSignalSpy spy(&editor, &TesterErrEdit::valueChanged);
        const ErrorDefWidget fromFile = def(detail, 7, 41.66, true);
        editor.setValue(fromFile); // must not throw
        QCOMPARE(spy.count(), 0);
        // All four fields must survive unchanged, although no control can show them.
        QVERIFY(same(editor.value(), fromFile));
        QVERIFY(!editor.showsEditable());
        // With everything disabled the user cannot overwrite a fault the form has no controls for.
        for (const QString& name : kindButtons() + parameterControls())
            QVERIFY2(!child<QWidget>(editor, name)->isEnabled(), qPrintable(name));
        // The skip button checked at the start must be cleared as well, or the form would show a
        // fault the word does not have.
        for (const QString& name : kindButtons())
            QVERIFY(!child<QRadioButton>(editor, name)->isChecked());

        // A fault it offers unlocks it; "no fault" then recalls the last offered one.
        editor.setValue(def(0));
        QVERIFY(editor.showsEditable());
        // 28 is the skip chosen at the start: the fault that was only shown locked did not replace
        // it as the one to recall.
        QCOMPARE(lastEmitted(spy).detail, 28);
        QVERIFY(child<QRadioButton>(editor, "lengthRB")->isEnabled());
    }
};

// The .moc file is included below because the Q_OBJECT class is defined in a source file and not
// in a header; its meta-object code has to be compiled together with it.
TAVRIN_TEST_MAIN(TesterErrEditTest)
#include "tst_tester_err_edit.moc"
