// The block editor: its form, the words it derives from the address fields, the elements it
// builds and where it puts them, the overlay notices, and when number fields are brought
// into range.

#include "modules/tester/gui/editors/tst_block_edit.h"
#include "modules/tester/model/program_nodes.h"
#include "tests/modules/tester/program_fixture.h"
#include "tests/support/overrides.h"
#include "tests/support/test_main.h"

#include "modules/tester/gui/editors/tst_block_edit_form.h"

#include <QApplication>
#include <QSignalSpy>

using namespace Tester;

namespace {

// One call of the overlay notifier, kept as a plain pair so that overlayNotices can compare the
// title and the exact text after the click.
struct Notice {
    QString title;
    QString text;
};

// An editor over its own frame, with the overlay notices collected instead of shown.
struct Editor {
    // The order of the members matters: the frame is built before the editor that receives its
    // address and is destroyed after it, and the form reference can be bound only once the editor
    // exists.
    SFrame frame;
    TstBlockEdit edit{nullptr, &frame};
    QVector<Notice> notices;
    Ui::TstBlockEditClass& f = edit.form();

    // The notifier is replaced in the constructor body, when the notices list already exists. The
    // lambda captures this, so an Editor must stay where it was built and is used as a plain local
    // in each test.
    Editor()
    {
        edit.setOverlayNotifier([this](const QString& title, const QString& text) { notices << Notice{title, text}; });
    }
    // Finds a child at any depth by its object name. A wrong name or a wrong type ends the whole
    // run through qFatal, so callers use the result without a null check.
    template <class T>
    T* get(const QString& name)
    {
        T* widget = edit.findChild<T*>(name);
        if (!widget)
            qFatal("no %s", qPrintable(name));
        return widget;
    }
    // "ed_WC=2;ra_BC_Mon;ch_BC_et=0;co_MC=9": texts, radio choices, check states, list items.
    void apply(const QString& settings)
    {
        // Settings are applied from left to right, and each one fires the widget's change signals
        // before the next is read, just as separate user actions would. A widget of a type not
        // handled below is left alone without a message.
        for (const QString& setting : settings.split(';', Qt::SkipEmptyParts)) {
            const QString name = setting.section('=', 0, 0);
            // A setting without '=' gives an empty value. That is enough for a radio button, which
            // is switched on whatever the value, but a check box goes on only for "1", and a list
            // takes the value as an index, not as its text.
            const QString value = setting.section('=', 1);
            QWidget* widget = get<QWidget>(name);
            // setText reports a changed text but not finished editing, so a number out of range
            // stays in the field as given. Tests that want it brought into range press Return,
            // leave the field or add the block.
            if (auto* edit = qobject_cast<QLineEdit*>(widget))
                edit->setText(value);
            else if (auto* box = qobject_cast<QCheckBox*>(widget))
                box->setChecked(value == "1");
            else if (auto* radio = qobject_cast<QRadioButton*>(widget))
                radio->setChecked(true);
            else if (auto* combo = qobject_cast<QComboBox*>(widget))
                combo->setCurrentIndex(value.toInt());
        }
    }
};

QString channelName(int channel)
{
    // Any value other than A and B reads as "any", so a block that accepts both channels needs no
    // case of its own.
    return channel == A ? QStringLiteral("A") : channel == B ? QStringLiteral("B") : QStringLiteral("any");
}

// "G3 A gap10 ov0" for a generated block, "M2 any Ignore to34" for a monitored one.
QString describeBlock(const BaseType* block)
{
    // The first word carries the gap and the block itself carries the overlay flag, so both are
    // read here. A block without words shows gap 0.
    if (const auto* generated = dynamic_cast<const BlockGenerate*>(block)) {
        const auto* first = static_cast<const WordGSW*>(generated->child(0));
        return QString("G%1 %2 gap%3 ov%4")
            .arg(generated->childCount())
            .arg(channelName(generated->channel))
            .arg(first ? first->gap : 0)
            .arg(int(generated->overload));
    }
    // Whatever is not a generated block is taken for a monitored one, and the cast is not checked,
    // so only these two kinds may be passed in. The names below are indexed by check_type and must
    // stay in the order of its values.
    const auto* monitored = dynamic_cast<const BlockMonitor*>(block);
    const char* checks[] = {"Ignore", "Presense", "Structure", "Absense"};
    return QString("M%1 %2 %3 to%4%5")
        .arg(monitored->childCount())
        .arg(channelName(monitored->channel))
        .arg(QLatin1String(checks[monitored->check_type]))
        .arg(monitored->time_out)
        .arg(monitored->infinity ? QStringLiteral(" inf") : QString());
}

QString describeBlocks(const BaseType* message)
{
    // Blocks are listed in the order they have in the message, joined by " | ", so one string
    // comparison covers their number, order and contents.
    QStringList blocks;
    for (const BaseType* block : message->Subelements)
        blocks << describeBlock(block);
    return blocks.join(" | ");
}

// The words of a block, in hexadecimal.
QString blockWords(const BaseType* block)
{
    // Each value is padded to four digits and put in upper case: 0x20 becomes "0020". This is the
    // form the word labels use too, so the expected texts look alike in both kinds of test.
    QStringList words;
    for (const BaseType* word : block->Subelements)
        words << QString("%1").arg(static_cast<const SWord*>(word)->value, 4, 16, QLatin1Char('0')).toUpper();
    return words.join(' ');
}

} // namespace

// Qt Test runs the private slots and feeds each one from the slot of the same name ending in
// _data, once per row. The class has no fields: every slot builds its own widgets, so no row sees
// what another has changed.
class TstBlockEditTest : public QObject {
    Q_OBJECT

private slots:
    void formObjects_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("className");
        // Keys are class names and values are object names separated by single spaces; a doubled
        // space would produce an empty name. Each name becomes its own row, so a missing object is
        // reported by name and the others are still checked.
        const QMap<QString, QString> groups = {
            {"QFrame",
             "pan_Format pan_Interval pan_Broadcast frame pan_RTSAr pan_RTSAt pan_WC pan_BC pan_RTt pan_RTr "
             "pan_MC_Interval pan_MC pan_MC_Broadcast frame_2 pan_MC_RTSA pan_MC_BC pan_MC_RT pan_Block frame_3"},
            {"QStackedWidget", "stackw stackw_Block_Type"},
            {"QWidget", "page_Message page_MC page_Block page_Spec page_Empty page_Block_out page_Block_In vl_Message vl_MC"},
            {"QVBoxLayout", "vboxLayout vboxLayout1"},
            {"QGroupBox", "groupbox_Add groupBox groupBox_4 groupBox_5 groupBox_6 groupBox_7 groupBox_2 groupBox_3"},
            {"QComboBox", "co_blockType co_MC co_MC_SA"},
            {"QPushButton", "btn_AddAbove btn_AddBelow"},
            {"QToolButton",
             "btn_RTr btn_SAr btn_RTt btn_SAt btn_WC btn_MC_RT btn_Block_WC btn_BC_clearData btn_RT_clearData "
             "btn_Block_clearData"},
            {"HexEditor", "ed_BCData ed_RTData ed_Block_Data"},
            {"QLineEdit",
             "ed_Interval ed_RTr ed_SAr ed_RTt ed_SAt ed_WC ed_MC_Interval ed_MC_RT ed_MC_BC_DW ed_MC_RT_DW "
             "ed_Block_WC ed_Block_Interval ed_Block_ResponseTimeout ed_Pause"},
            {"QCheckBox",
             "ch_SwitchToEditor ch_Overrun ch_Broadcast ch_BC_et ch_RTt_et ch_RTr_et ch_MC_Overrun ch_MC_Broadcast "
             "ch_MC_BC_et ch_MC_RT_et ch_Block_Overrun ch_Block_et ch_Block_CheckValues ch_Block_ResponseTimeout"},
            {"QRadioButton",
             "ra_Ch_A ra_Ch_B ra_BC_GSW ra_BC_Mon ra_BC_skip ra_RTt_GSW ra_RTt_Mon ra_RTt_skip ra_RTr_GSW ra_RTr_Mon "
             "ra_RTr_skip ra_MC_Ch_A ra_MC_Ch_B ra_MC_BC_GSW ra_MC_BC_Mon ra_MC_BC_skip ra_MC_RT_GSW ra_MC_RT_Mon "
             "ra_MC_RT_skip ra_Block_GSW ra_Block_Mon ra_Block_Ch_A ra_Block_Ch_B ra_Block_Ch_X radio_Pause radio_Loop"},
            {"QLabel",
             "label label_9 label_22 label_19 label_6 label_13 label_2 label_3 label_4 label_5 label_7 label_8 label_10 "
             "lab_CW1 lab_CW2 lab_BCData label_16 label_17 lab_SWt label_18 label_20 label_21 lab_SWr label_24 "
             "label_23 label_30 label_25 label_28 label_26 label_27 label_31 label_32 lab_MC_CW lab_MC_BC_DW label_34 "
             "label_35 lab_MC_SW lab_MC_RT_DW label_11 label_29 label_12 label_15 label_36 label_14 label_33"},
        };
        for (auto group = groups.begin(); group != groups.end(); ++group)
            for (const QString& name : group.value().split(' '))
                QTest::newRow(qPrintable(name)) << name << group.key();
    }
    void formObjects()
    {
        QFETCH(QString, name);
        QFETCH(QString, className);
        Editor editor;
        // The search is for QObject because the list holds layouts as well as widgets.
        QObject* object = editor.edit.findChild<QObject*>(name);
        QVERIFY2(object, qPrintable(name));
        // The class name has to match exactly, so a widget replaced by a subclass with its own
        // meta-object fails here even though a cast to the base class would still work.
        QCOMPARE(QString::fromLatin1(object->metaObject()->className()), className);
    }

    void formStartsOnTheFreeBlockPage()
    {
        // The form is set up on a bare widget, without TstBlockEdit, to check the state it has
        // before the editor connects anything.
        QWidget holder;
        Ui::TstBlockEditClass form;
        form.setupUi(&holder);
        QCOMPARE(form.stackw->currentWidget(), form.page_Block);
        // The bare form shows the page for monitored blocks although the button for generated ones
        // is checked. The editor switches to the matching page when it is built, which the next
        // test checks.
        QCOMPARE(form.stackw_Block_Type->currentWidget(), form.page_Block_In);
        QCOMPARE(form.co_MC_SA->currentText(), QString("31"));
        QCOMPARE(form.co_blockType->count(), 6);
        QCOMPARE(form.co_MC->count(), 15);
        QVERIFY(form.ch_SwitchToEditor->isChecked());
        QVERIFY(form.ra_Block_GSW->isChecked());
    }

    void editorStartsOnAGeneratedFreeBlock()
    {
        Editor e;
        QCOMPARE(e.f.co_blockType->currentIndex(), 0);
        QCOMPARE(e.f.stackw->currentWidget(), e.f.page_Block);
        QCOMPARE(e.f.stackw_Block_Type->currentWidget(), e.f.page_Block_out); // "Передать" is chosen
        // The expected times in this file fit 20 us per word plus 14: 32 * 20 + 14 = 654.
        QCOMPARE(e.f.ed_Block_ResponseTimeout->text(), QString("654")); // 32 words
        QVERIFY(e.f.radio_Pause->isChecked());
        // The choice of either channel belongs to monitoring only: it is disabled while the block
        // is generated and becomes available once monitoring is chosen.
        QVERIFY(!e.f.ra_Block_Ch_X->isEnabled());
        e.f.ra_Block_Mon->setChecked(true);
        QCOMPARE(e.f.stackw_Block_Type->currentWidget(), e.f.page_Block_In);
        QVERIFY(e.f.ra_Block_Ch_X->isEnabled());
    }

    void overrunRingStaysInStep_data()
    {
        QTest::addColumn<QString>("name");
        // Each box takes its turn as the one being changed, so a link missing in any direction
        // around the ring shows up.
        for (const char* name : {"ch_Overrun", "ch_MC_Overrun", "ch_Block_Overrun"})
            QTest::newRow(name) << QString::fromLatin1(name);
    }
    void overrunRingStaysInStep()
    {
        QFETCH(QString, name);
        Editor e;
        const QList<QCheckBox*> ring = {e.f.ch_Overrun, e.f.ch_MC_Overrun, e.f.ch_Block_Overrun};
        // Switching on and then off checks that both changes travel round the ring and that it
        // settles instead of flipping back.
        for (bool on : {true, false}) {
            e.get<QCheckBox>(name)->setChecked(on);
            for (QCheckBox* box : ring)
                QCOMPARE(box->isChecked(), on);
        }
    }

    void broadcastPairStaysInStep()
    {
        Editor e;
        // Each box leads once: the mode command page switches broadcast on, the message page
        // switches it off.
        e.f.ch_MC_Broadcast->setChecked(true);
        QVERIFY(e.f.ch_Broadcast->isChecked());
        e.f.ch_Broadcast->setChecked(false);
        QVERIFY(!e.f.ch_MC_Broadcast->isChecked());
    }

    void labelWords_data()
    {
        // The type is an index in co_blockType: 0 free block, 1 BC to RT, 2 RT to BC, 3 RT to RT,
        // 4 mode command, 5 pause or loop. The other tests use the same numbers, so reordering
        // that list breaks them.
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("settings");
        QTest::addColumn<QString>("firstLabel");
        QTest::addColumn<QString>("firstWord");
        QTest::addColumn<QString>("secondLabel");
        QTest::addColumn<QString>("secondWord");
        // A command word holds the address in the top five bits, then the transmit bit, five bits
        // of subaddress and five of word count. Here address 0 and subaddress 1 give 0020, because
        // 32 words are coded as 0.
        QTest::newRow("BC to RT, defaults") << 1 << "" << "lab_CW1" << "0020" << "lab_SWr" << "0000";
        // Broadcast puts 31 in the address bits: 31 << 11 is F800, and subaddress 1 adds 20. The
        // second pair reads the address field itself, since a broadcast has no status word to
        // show.
        QTest::newRow("BC to RT, broadcast") << 1 << "ch_Broadcast=1" << "lab_CW1" << "F820" << "ed_RTr" << "31";
        // Address 5 gives 2800, the transmit bit 0400, subaddress 3 gives 0060 and the count 2,
        // together 2C62. The status word carries only the address, 2800.
        QTest::newRow("RT to BC") << 2 << "ed_RTt=05;ed_SAt=03;ed_WC=2" << "lab_CW1" << "2C62" << "lab_SWt" << "2800";
        // The first command goes to the receiver without the transmit bit: 1000 + 0080 + 2 = 1082.
        // The second goes to the transmitter and equals the one in the row above.
        QTest::newRow("RT to RT") << 3 << "ed_RTr=02;ed_SAr=04;ed_RTt=05;ed_SAt=03;ed_WC=2"
                                  << "lab_CW1" << "1082" << "lab_CW2" << "2C62";
        // Address 1 gives 0800, the transmit bit 0400, the default subaddress 31 gives 03E0 and
        // the mode code 0010, together 0FF0. The list index 9 is therefore not the code that goes
        // into the word.
        QTest::newRow("vector word") << 4 << "co_MC=9;ed_MC_RT=01" << "lab_MC_CW" << "0FF0" << "lab_MC_SW" << "0800";
        // Subaddress 0 leaves the middle bits empty: 1800 + 0400 + 2 = 1C02. The setting
        // co_MC_SA=0 is again a list index, and it selects that subaddress.
        QTest::newRow("mode code, subaddress 0") << 4 << "co_MC=2;ed_MC_RT=03;co_MC_SA=0" << "lab_MC_CW" << "1C02"
                                                 << "lab_MC_SW" << "1800";
    }
    void labelWords()
    {
        QFETCH(int, type);
        QFETCH(QString, settings);
        QFETCH(QString, firstLabel);
        QFETCH(QString, firstWord);
        QFETCH(QString, secondLabel);
        QFETCH(QString, secondWord);
        Editor e;
        e.f.co_blockType->setCurrentIndex(type);
        e.apply(settings);
        // Most expected words are in labels, but the broadcast row reads a line edit, so the
        // widget's type decides how its text is taken.
        auto text = [&](const QString& name) {
            QWidget* w = e.get<QWidget>(name);
            if (auto* label = qobject_cast<QLabel*>(w))
                return label->text();
            return qobject_cast<QLineEdit*>(w)->text();
        };
        QCOMPARE(text(firstLabel), firstWord);
        QCOMPARE(text(secondLabel), secondWord);
    }

    void broadcastLocksTheReceiverAddress()
    {
        Editor e;
        e.f.co_blockType->setCurrentIndex(1);
        e.f.ch_Broadcast->setChecked(true);
        QVERIFY(!e.f.ed_RTr->isEnabled());
        // The editor is not shown in this test, so isVisible would be false for every child.
        // isHidden tells whether the panel itself was hidden and works without a window.
        QVERIFY(e.f.pan_RTr->isHidden());
        e.f.ch_Broadcast->setChecked(false);
        QVERIFY(e.f.ed_RTr->isEnabled());
        // The 31 left in the field is no address: it comes down to 30 once checked.
        QTest::keyClick(e.f.ed_RTr, Qt::Key_Return);
        QCOMPARE(e.f.ed_RTr->text(), QString("30"));
        // Address 30 gives F000 and subaddress 1 adds 20, so the label has followed the corrected
        // field rather than the 31 that stood there before.
        QCOMPARE(e.f.lab_CW1->text(), QString("F020"));
    }

    void vectorWordCommandCannotBeBroadcast()
    {
        Editor e;
        e.f.co_blockType->setCurrentIndex(4);
        // Broadcast is ticked before the command is chosen, so that the choice of the vector word
        // has to take the tick away and not merely disable the box.
        e.f.ch_MC_Broadcast->setChecked(true);
        e.f.co_MC->setCurrentIndex(9);
        QVERIFY(!e.f.ch_MC_Broadcast->isChecked());
        QVERIFY(!e.f.ch_MC_Broadcast->isEnabled());
        // In a vector word exchange the terminal sends the data word. The controller's field is
        // hidden, while the terminal's field and its panel, which a broadcast would not need, are
        // on view.
        QVERIFY(e.f.ed_MC_BC_DW->isHidden());
        QVERIFY(!e.f.ed_MC_RT_DW->isHidden());
        QVERIFY(!e.f.pan_MC_RT->isHidden());
    }

    void eachTypeKeepsItsInterval()
    {
        Editor e;
        e.f.co_blockType->setCurrentIndex(1);
        // Types 1 and 2 share this one field, so the editor has to store its value on leaving a
        // type and put it back on return. The 10 must not leak into type 2, which still has its
        // starting 4.
        e.f.ed_Interval->setText("10");
        e.f.co_blockType->setCurrentIndex(2);
        QCOMPARE(e.f.ed_Interval->text(), QString("4"));
        e.f.co_blockType->setCurrentIndex(1);
        QCOMPARE(e.f.ed_Interval->text(), QString("10"));
        e.f.co_blockType->setCurrentIndex(5);
        QCOMPARE(e.f.ed_Pause->text(), QString("100"));
    }

    void observationTimeFollowsWordCount()
    {
        Editor e;
        e.f.ed_Block_WC->setText("5");
        // 5 * 20 + 14 = 114. Changing the text is enough; the field need not be left first.
        QCOMPARE(e.f.ed_Block_ResponseTimeout->text(), QString("114"));
    }

    // What each choice builds: the element's class, its role bits and its blocks.
    void builtElement_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("settings");
        QTest::addColumn<int>("objectType");
        // The role has one bit for each generated part, by its place in the message: 0x40 for the
        // first block, 0x20 for the second, 0x10 for the third. A monitored part leaves its bit
        // clear.
        QTest::addColumn<int>("role");
        QTest::addColumn<QString>("blocks");
        // The command and two data words make the three words of the first block, and the status
        // word is the second block. The interval field sets the gap of the first block only; the
        // answer keeps 4.
        QTest::newRow("BC to RT, both generated")
            << 1 << "ed_WC=2;ed_Interval=10" << int(MessageUsualType) << 0x60 << "G3 A gap10 ov0 | G1 A gap4 ov0";
        // Three monitored words give 3 * 20 + 14 = 74. The generated answer has gap 0 here, not
        // the 4 it has after a generated block.
        QTest::newRow("BC to RT, controller monitored")
            << 1 << "ed_WC=2;ra_BC_Mon" << int(MessageUsualType) << 0x20 << "M3 A Structure to74 | G1 A gap0 ov0";
        // With the template off the check becomes Ignore and the channel "any", although channel B
        // was chosen. The generated block still goes out on B.
        QTest::newRow("BC to RT, template off")
            << 1 << "ed_WC=2;ra_RTr_Mon;ch_RTr_et=0;ra_Ch_B" << int(MessageUsualType) << 0x40
            << "G3 B gap4 ov0 | M1 any Ignore to34";
        // A message that lacks one of its parts is no longer a usual exchange, so it is built as a
        // free message.
        QTest::newRow("BC to RT, receiver skipped") << 1 << "ed_WC=2;ra_RTr_skip" << int(MessageFreeType) << 0
                                                    << "G3 A gap4 ov0";
        // A skip chosen on a panel that this type does not show must have no effect; otherwise a
        // choice left over from another type would drop a part unseen. The broadcast row below
        // checks the same for the receiver.
        QTest::newRow("BC to RT, skip on the hidden transmitter panel")
            << 1 << "ed_WC=2;ra_RTt_skip" << int(MessageUsualType) << 0x60 << "G3 A gap4 ov0 | G1 A gap4 ov0";
        QTest::newRow("BC to RT broadcast, skip on the hidden receiver panel")
            << 1 << "ed_WC=2;ch_Broadcast=1;ra_RTr_skip" << int(MessageUsualType) << 0x40 << "G3 A gap4 ov0";
        QTest::newRow("RT to BC") << 2 << "ed_WC=3" << int(MessageUsualType) << 0x60 << "G1 A gap4 ov0 | G4 A gap4 ov0";
        // Three blocks: both command words, then the transmitter's status word with one data word,
        // then the receiver's status word. All three role bits are set.
        QTest::newRow("RT to RT") << 3 << "ed_WC=1" << int(MessageUsualType) << 0x70
                                  << "G2 A gap4 ov0 | G2 A gap4 ov0 | G1 A gap4 ov0";
        // The transmitter's block is the second, so only 0x20 is missing from 0x70. Its status and
        // data word give 2 * 20 + 14 = 54.
        QTest::newRow("RT to RT, transmitter monitored")
            << 3 << "ed_WC=1;ra_RTt_Mon" << int(MessageUsualType) << 0x50 << "G2 A gap4 ov0 | M2 A Structure to54 | G1 A gap0 ov0";
        QTest::newRow("vector word, terminal monitored")
            << 4 << "co_MC=9;ra_MC_RT_Mon;ra_MC_Ch_B" << int(MessageUsualType) << 0x40
            << "G1 B gap4 ov0 | M2 B Structure to54";
        // Only the terminal's status word remains once the controller is skipped, and it starts
        // with gap 0.
        QTest::newRow("mode command skipped part") << 4 << "co_MC=1;ra_MC_BC_skip" << int(MessageFreeType) << 0
                                                   << "G1 A gap0 ov0";
        QTest::newRow("free block generated") << 0 << "ed_Block_WC=3;ra_Block_Ch_B;ed_Block_Interval=7"
                                              << int(MessageFreeType) << 0 << "G3 B gap7 ov0";
        // Clearing the response timeout box removes the limit: the time becomes 0 and the block is
        // marked unlimited instead of getting the 114 that five words would give.
        QTest::newRow("free block monitored, unlimited")
            << 0 << "ed_Block_WC=5;ra_Block_Mon;ra_Block_Ch_X;ch_Block_ResponseTimeout=0" << int(MessageFreeType) << 0
            << "M5 any Structure to0 inf";
        QTest::newRow("free block monitored, no template")
            << 0 << "ed_Block_WC=2;ra_Block_Mon;ra_Block_Ch_B;ch_Block_et=0" << int(MessageFreeType) << 0
            << "M2 any Ignore to54";
    }
    void builtElement()
    {
        QFETCH(int, type);
        QFETCH(QString, settings);
        QFETCH(int, objectType);
        QFETCH(int, role);
        QFETCH(QString, blocks);
        Editor e;
        // The type is chosen before the settings, since changing it can replace the interval shown
        // and would undo an ed_Interval given earlier.
        e.f.co_blockType->setCurrentIndex(type);
        e.apply(settings);
        e.f.btn_AddBelow->click();
        QCOMPARE(e.frame.childCount(), 1);
        const BaseType* message = e.frame.child(0);
        QCOMPARE(int(message->object_type), objectType);
        // Roles exist only in usual messages. For a free message the cast gives null and the 0 in
        // its row is not compared.
        if (const auto* usual = dynamic_cast<const MessageUsual*>(message))
            QCOMPARE(usual->role, role);
        QCOMPARE(describeBlocks(message), blocks);
    }

    void messageWordsComeFromTheLabelsAndTheDataBuffer()
    {
        Editor e;
        e.f.co_blockType->setCurrentIndex(1);
        e.apply("ed_RTr=03;ed_SAr=02;ed_WC=2");
        // Four typed hexadecimal digits fill one word, so eight digits make 1234 and 5678. The
        // word count of 2 decides how much of the buffer is sent.
        QTest::keyClicks(e.f.ed_BCData, "12345678"); // the first two data words
        e.f.btn_AddBelow->click();
        const auto* message = static_cast<const MessageUsual*>(e.frame.child(0));
        // Address 3 gives 1800, subaddress 2 gives 0040 and the count 2, together 1842. The status
        // word of the second block is the address alone, 1800.
        QCOMPARE(blockWords(message->child(0)), QString("1842 1234 5678"));
        // Command and status words share one sync type and data words have the other, so the place
        // of a word in the block decides its sync.
        QCOMPARE(static_cast<const SWord*>(message->child(0)->child(0))->sync, Com_StatWord);
        QCOMPARE(static_cast<const SWord*>(message->child(0)->child(1))->sync, DataWord);
        QCOMPARE(blockWords(message->child(1)), QString("1800"));
        QCOMPARE(message->format, BCtoRT);
    }

    // A digit deleted in the middle of a mode command's data word reads as 0 in its place:
    // the message gets the word the field shows once the user leaves it.
    void modeCodeDataWordWithAGap()
    {
        Editor e;
        // This test moves real keyboard focus, which needs a shown and active window; without one,
        // hasFocus would be false and Tab would not make the field finish its editing.
        e.edit.show();
        QApplication::setActiveWindow(&e.edit);
        QVERIFY(QTest::qWaitForWindowActive(&e.edit));
        e.f.co_blockType->setCurrentIndex(4);
        e.f.co_MC->setCurrentIndex(9); // the vector word: the terminal sends a data word
        QLineEdit* field = e.f.ed_MC_RT_DW;
        field->setFocus();
        QVERIFY(field->hasFocus());
        field->setCursorPosition(0);
        QTest::keyClicks(field, "1234");
        field->setCursorPosition(1);
        // Delete leaves a blank in place of the digit and does not pull the rest to the left.
        // Losing the place would turn 1034 into 134, a different word.
        QTest::keyClick(field, Qt::Key_Delete);
        QCOMPARE(field->displayText(), QString("1 34"));
        QTest::keyClick(field, Qt::Key_Tab);
        QCOMPARE(field->displayText(), QString("1034"));
        e.f.btn_AddBelow->click();
        QCOMPARE(e.frame.childCount(), 1);
        const BaseType* message = e.frame.child(0);
        QStringList words;
        for (const BaseType* block : message->Subelements)
            words << blockWords(block);
        // The terminal's block comes last and has its status word before the data word. The
        // leading space in the expected ending makes 1034 a whole word.
        QVERIFY2(words.join(" | ").endsWith(" 1034"), qPrintable(words.join(" | ")));
    }

    void specialMessages_data()
    {
        QTest::addColumn<QString>("settings");
        QTest::addColumn<int>("code");
        // The column is unsigned to match the message's time, and the rows need the u suffix
        // because a value of another type is not accepted for the column.
        QTest::addColumn<unsigned>("time");
        QTest::newRow("pause") << "radio_Pause;ed_Pause=250" << int(Pause) << 250u;
        // The 2 is set by setText, with no Return and no loss of focus, so the minimum of 5 has to
        // be applied while the message is built.
        QTest::newRow("pause below the minimum") << "radio_Pause;ed_Pause=2" << int(Pause) << 5u;
        QTest::newRow("loop") << "radio_Loop" << int(Loop) << 0u;
    }
    void specialMessages()
    {
        QFETCH(QString, settings);
        QFETCH(int, code);
        QFETCH(unsigned, time);
        Editor e;
        e.f.co_blockType->setCurrentIndex(5);
        e.apply(settings);
        e.f.btn_AddBelow->click();
        const auto* terminal = dynamic_cast<const MessageTerminal*>(e.frame.child(0));
        QVERIFY(terminal);
        QCOMPARE(int(terminal->code), code);
        QCOMPARE(terminal->time, time);
    }

    void insertionPosition_data()
    {
        QTest::addColumn<QString>("current"); // frame, none, message1, word-of-last, stale
        // The position is the index the new message must have afterwards. Below adds one to the
        // index of the current message; a word counts as the message that contains it.
        QTest::addColumn<bool>("below");
        QTest::addColumn<int>("position");
        // With the frame itself, nothing, or a node from elsewhere as current there is no
        // neighbour to insert beside, so the message goes to the end, even with the button for
        // above.
        QTest::newRow("frame current") << "frame" << false << 3;
        QTest::newRow("nothing current") << "none" << true << 3;
        QTest::newRow("above the second message") << "message1" << false << 1;
        QTest::newRow("below the second message") << "message1" << true << 2;
        QTest::newRow("below a word of the last message") << "word-of-last" << true << 3;
        QTest::newRow("above a word of the last message") << "word-of-last" << false << 2;
        QTest::newRow("a node no longer in the frame") << "stale" << true << 3;
    }
    void insertionPosition()
    {
        QFETCH(QString, current);
        QFETCH(bool, below);
        QFETCH(int, position);
        Editor e;
        // The messages are of growing size because the "word-of-last" rows need a second word in
        // the first block of the last one.
        for (int i = 0; i < 3; ++i) {
            const MessageUsual message = fixture::message(fixture::generatedBlock(i + 1));
            e.frame.appendChild(&message);
        }
        // This message is never put into the frame, so it stands for a current node that the frame
        // no longer contains.
        MessageFree elsewhere;
        if (current == "frame")
            e.edit.currentChanged(ComplexIndex(&e.frame));
        else if (current == "none")
            e.edit.currentChanged(ComplexIndex());
        else if (current == "message1")
            e.edit.currentChanged(ComplexIndex(e.frame.child(1)));
        else if (current == "word-of-last")
            e.edit.currentChanged(ComplexIndex(e.frame.child(2)->child(0)->child(1)));
        else
            e.edit.currentChanged(ComplexIndex(&elsewhere));

        QSignalSpy begin(&e.edit, &TstBlockEdit::beginInsert);
        QSignalSpy end(&e.edit, &TstBlockEdit::endInsert);
        QSignalSpy switchEditor(&e.edit, &TstBlockEdit::swEdit);
        // Starting from -1 tells a signal that never came from one sent while the frame was empty.
        int framesAtBegin = -1;
        connect(&e.edit, &TstBlockEdit::beginInsert, this, [&] { framesAtBegin = e.frame.childCount(); });
        // Seven words mark the new message, so finding them at the expected position proves that
        // it was the new one that landed there.
        e.f.ed_Block_WC->setText("7");
        (below ? e.f.btn_AddBelow : e.f.btn_AddAbove)->click();

        QCOMPARE(begin.count(), 1);
        QCOMPARE(begin.at(0).at(0).toInt(), position);
        QCOMPARE(framesAtBegin, 3); // announced before the frame changes
        QCOMPARE(end.count(), 1);
        QCOMPARE(switchEditor.count(), 1);
        QCOMPARE(e.frame.childCount(), 4);
        QCOMPARE(e.frame.child(position)->child(0)->childCount(), 7);
        // The new message must point back to the frame, since the way from a word up to its
        // message and frame goes through parent.
        QCOMPARE(e.frame.child(position)->parent, static_cast<BaseType*>(&e.frame));
    }

    void nothingIsAddedWithoutParts()
    {
        Editor e;
        e.f.co_blockType->setCurrentIndex(2);
        // Both parts of an RT to BC exchange are skipped, which leaves no block to build. The
        // click must then announce nothing, because a beginInsert without a change would mislead
        // its listeners.
        e.apply("ra_BC_skip;ra_RTt_skip");
        e.f.ch_SwitchToEditor->setChecked(false);
        QSignalSpy begin(&e.edit, &TstBlockEdit::beginInsert);
        e.f.btn_AddBelow->click();
        QCOMPARE(begin.count(), 0);
        QCOMPARE(e.frame.childCount(), 0);

        // An editor without a frame is allowed: its form works and the add button does nothing.
        TstBlockEdit noFrame(nullptr, nullptr);
        QSignalSpy none(&noFrame, &TstBlockEdit::beginInsert);
        noFrame.form().btn_AddBelow->click();
        QCOMPARE(none.count(), 0);
    }

    // A free generated block on channel B asking to overlay the 40 us block before it.
    void overlayNotices_data()
    {
        QTest::addColumn<QString>("before"); // the earlier message: "generated", "monitored" or none
        QTest::addColumn<int>("gap");
        QTest::addColumn<bool>("overlaid");
        QTest::addColumn<unsigned>("placedGap");
        QTest::addColumn<QString>("notice");
        // All three refused rows expect this same text. A refusal clears the overlay flag but
        // keeps the gap as typed, and the message is still added.
        const QString refused = "Сообщение не может быть наложенно на предыдущее!\nНаложение было сброшено.";
        // A gap of 22 is moved up to 24 and the user is told both numbers. The gap of 30 in the
        // next row stays as it is, with no notice.
        QTest::newRow("gap 22 moved to 24") << "generated" << 22 << true << 24u
                                            << "Время наложения было скорректировано c 22 до 24 мкс!";
        QTest::newRow("gap 30 kept") << "generated" << 30 << true << 30u << "";
        // 100 us lies beyond the 40 us of the earlier block, so the two would not overlap.
        QTest::newRow("gap 100 refused") << "generated" << 100 << false << 100u << refused;
        QTest::newRow("after a monitored block") << "monitored" << 10 << false << 10u << refused;
        QTest::newRow("first message") << "" << 10 << false << 10u << refused;
    }
    void overlayNotices()
    {
        QFETCH(QString, before);
        QFETCH(int, gap);
        QFETCH(bool, overlaid);
        QFETCH(unsigned, placedGap);
        QFETCH(QString, notice);
        Editor e;
        if (before == "generated") {
            const MessageUsual earlier = fixture::message(fixture::generatedBlock(2, A));
            e.frame.appendChild(&earlier);
        } else if (before == "monitored") {
            const MessageUsual earlier = fixture::message(fixture::monitoredBlock(2));
            e.frame.appendChild(&earlier);
        }
        e.apply(QString("ed_Block_WC=1;ra_Block_Ch_B;ch_Block_Overrun=1;ed_Block_Interval=%1").arg(gap));
        e.f.btn_AddBelow->click();

        // The new message is the last child whether or not an earlier one was added, so the index
        // comes from the count. The cast holds because a free block is generated unless monitoring
        // is chosen.
        const auto* block = static_cast<const BlockGenerate*>(e.frame.child(e.frame.childCount() - 1)->child(0));
        QCOMPARE(block->overload, overlaid);
        QCOMPARE(static_cast<const WordGSW*>(block->child(0))->gap, placedGap);
        if (notice.isEmpty()) {
            QCOMPARE(e.notices.size(), 0);
        } else {
            QCOMPARE(e.notices.size(), 1);
            QCOMPARE(e.notices[0].title, QString("НАЛОЖЕНИЕ!"));
            QCOMPARE(e.notices[0].text, notice);
        }
    }

    // Typed digits stay as typed until editing finishes; then the number comes into range.
    void rangeClampsWhenEditingFinishes_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("typed");
        // The text right after typing is a column of its own: it shows both that a number is not
        // corrected in mid-typing and which characters a field refuses to take.
        QTest::addColumn<QString>("whileTyping");
        QTest::addColumn<QString>("finished");
        QTest::newRow("pause 12 above a minimum of 5") << "ed_Pause" << "12" << "12" << "12";
        QTest::newRow("pause 1 pulled up") << "ed_Pause" << "1" << "1" << "5";
        // A pause typed as a real number keeps its whole part and its sign, then its range.
        QTest::newRow("pause 12.7") << "ed_Pause" << "12.7" << "12.7" << "12";
        QTest::newRow("pause -3.9 pulled up") << "ed_Pause" << "-3.9" << "-3.9" << "5";
        QTest::newRow("pause 16383.9") << "ed_Pause" << "16383.9" << "16383.9" << "16383";
        QTest::newRow("no data words") << "ed_WC" << "0" << "0" << "1";
        QTest::newRow("too many data words") << "ed_WC" << "40" << "40" << "32";
        // The tops are the longest times the generator's image holds.
        QTest::newRow("pause above the top") << "ed_Pause" << "20000" << "20000" << "16383";
        QTest::newRow("longest pause") << "ed_Pause" << "16383" << "16383" << "16383";
        QTest::newRow("pause one above the longest") << "ed_Pause" << "16384" << "16384" << "16383";
        QTest::newRow("longest interval") << "ed_Interval" << "240" << "240" << "240";
        QTest::newRow("interval one above the longest") << "ed_Interval" << "241" << "241" << "240";
        QTest::newRow("longest block interval") << "ed_Block_Interval" << "240" << "240" << "240";
        QTest::newRow("block interval one above the longest") << "ed_Block_Interval" << "241" << "241" << "240";
        // The observation time stops at 16382, one below the longest pause, so the two limits
        // cannot share a constant.
        QTest::newRow("longest observation time") << "ed_Block_ResponseTimeout" << "16382" << "16382" << "16382";
        QTest::newRow("observation time one above the longest")
            << "ed_Block_ResponseTimeout" << "16383" << "16383" << "16382";
        // This field does not take the minus sign, so 5 is left and is already in range. The pause
        // field does take it, and -3.9 is corrected only at the end.
        QTest::newRow("negative interval refused") << "ed_Interval" << "-5" << "5" << "5";
        QTest::newRow("negative observation time refused") << "ed_Block_ResponseTimeout" << "-3" << "3" << "3";
        // An empty field counts as 0, which is within the range of this interval, unlike the word
        // count, where 0 becomes 1.
        QTest::newRow("empty interval") << "ed_Block_Interval" << "" << "" << "0";
    }
    void rangeClampsWhenEditingFinishes()
    {
        QFETCH(QString, field);
        QFETCH(QString, typed);
        QFETCH(QString, whileTyping);
        QFETCH(QString, finished);
        Editor e;
        // Picks the type whose page holds the field: 5 for the pause, 1 for the message fields and
        // 0 for the free block's own.
        e.f.co_blockType->setCurrentIndex(field == "ed_Pause" ? 5 : field == "ed_Interval" || field == "ed_WC" ? 1 : 0);
        auto* edit = e.get<QLineEdit>(field);
        edit->clear();
        // The cursor is put at the start so that the typed characters fill the field from its
        // first place, also where a mask keeps places for them.
        edit->setCursorPosition(0);
        QTest::keyClicks(edit, typed);
        QCOMPARE(edit->text().trimmed(), whileTyping);
        QTest::keyClick(edit, Qt::Key_Return);
        QCOMPARE(edit->text().trimmed(), finished);
    }

    void leavingAFieldClampsIt()
    {
        Editor e;
        e.f.ed_Block_WC->setText("0");
        // The event is sent straight to the field, so leaving it can be tested without a window or
        // real focus.
        QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
        QApplication::sendEvent(e.f.ed_Block_WC, &out);
        QCOMPARE(e.f.ed_Block_WC->text(), QString("1"));
    }

    void numberPad_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("answer");
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("text");
        // Addresses and subaddresses are written with two digits, so an answer of 7 gives "07",
        // while word counts have no leading zero.
        QTest::newRow("terminal address") << "btn_RTr" << 7 << 0 << "ed_RTr" << "07";
        QTest::newRow("subaddress") << "btn_SAt" << 12 << 1 << "ed_SAt" << "12";
        // Negative answers are not numbers to enter: -1 and, in the last row, -2 both leave the
        // field at its 32.
        QTest::newRow("word count cancelled") << "btn_WC" << -1 << 5 << "ed_WC" << "32";
        QTest::newRow("block words 0 gives 1") << "btn_Block_WC" << 0 << 12 << "ed_Block_WC" << "1";
        QTest::newRow("block words, others") << "btn_Block_WC" << -2 << 12 << "ed_Block_WC" << "32";
    }
    void numberPad()
    {
        QFETCH(QString, button);
        QFETCH(int, answer);
        QFETCH(int, mode);
        QFETCH(QString, field);
        QFETCH(QString, text);
        Editor e;
        // Neither starting value occurs in the rows, so a button that never opens the pad fails
        // the comparisons below.
        int askedMode = -100;
        int askedCurrent = -100;
        fixture::ScopedNumberAsker pad([&](const QPoint&, int m, int current) {
            askedMode = m;
            askedCurrent = current;
            return answer;
        });
        e.get<QToolButton>(button)->click();
        QCOMPARE(askedMode, mode);
        QCOMPARE(askedCurrent, -1);
        QCOMPARE(e.get<QLineEdit>(field)->text(), text);
    }

    void clearDataZeroesTheSharedWords()
    {
        Editor e;
        e.apply("ed_Block_WC=1");
        QTest::keyClicks(e.f.ed_Block_Data, "ABCD");
        e.f.btn_AddBelow->click();
        // The clear button belongs to another page than the field just typed into, which shows
        // that the pages work on one buffer.
        e.f.btn_RT_clearData->click(); // any of the three clears the one buffer
        e.f.btn_AddBelow->click();
        // The first message was built before the clearing and must keep ABCD: a message holds its
        // own words and does not look into the editor's buffer later.
        QCOMPARE(blockWords(e.frame.child(0)->child(0)), QString("ABCD"));
        QCOMPARE(blockWords(e.frame.child(1)->child(0)), QString("0000"));
    }
};

// The .moc include that follows is required because the Q_OBJECT class is defined in this source
// file and not in a header; without it the test's meta-object would be missing at link time.
TAVRIN_TEST_MAIN(TstBlockEditTest)
#include "tst_tst_block_edit.moc"
