// The subaddress buffer editor over the RT window's form: selection and legality by click,
// address and subaddress fields, word-count rules, fills, broadcast buffers, data views.

#include "framework/core/com_conf_controller.h"
#include "modules/rt/config/rt_config.h"
#include "modules/rt/gui/big_num_pad.h"
#include "modules/rt/gui/mini_button.h"
#include "modules/rt/gui/pa_config_widget.h"
#include "modules/rt/gui/rt_window.h"
#include "tests/support/overrides.h"
#include "tests/support/test_main.h"

#include <QGroupBox>
#include <QSignalSpy>
#include <QStyleOptionGroupBox>

#include <memory>

namespace {

using Calls = QList<QList<QVariant>>;

// The form alone on a plain widget, a fresh configuration and the editor over both, with
// the window's default set-up (SA 1..30 legal everywhere, RT 0, receive SA 1 current).
struct EditorStand {
    explicit EditorStand(bool separateBroadcast = false)
    {
        form.setupUi(&top);
        config.RTConf_->set_separateBcBuffers_(separateBroadcast);
        comConf.bind(config.ComConf_);
        QWidget* widgets[PAConfigWidget::kFormWidgets] = {
            form.rb_WC_any,     form.rb_WC_exactly, form.rb_WC_from,      form.rb_WC_given,   form.le_WC_exactly,
            form.le_WC_from,    form.le_WC_to,      form.bt_WC_busy,      form.cb_busy,       form.frame_Buffers,
            form.label_PAState, form.CallRTNumPad,  form.EditRT,          form.CallRTNumPad2, form.EditRT2,
            form.CallPANumPad,  form.EditPA,        form.comboBufType,    form.hexEditorPanel, form.bt_FakeApply,
            form.RTNumberLabel1, form.RTNumberLabel2};
        editor = std::make_unique<PAConfigWidget>(&comConf, &config.AllConf_, config.RTConf_, &config.PAConf_,
                                                  form.hexEditor1, form.hexEditor2, widgets, &top);
        for (int kind = 0; kind < 3; ++kind)
            for (int sa = 1; sa <= 30; ++sa)
                editor->setState(kind * 32 + sa, true);
        editor->applyRTAddr(0);
        editor->setcurPA(1);
    }
    ~EditorStand() { editor.reset(); }

    PAConfig& table() { return config.PAConf_; }
    // Types into a field and leaves it.
    static void type(QLineEdit* field, const QString& text)
    {
        field->setText(text);
        emit field->editingFinished();
    }

    QWidget top;
    Ui::RTWindowClass form;
    RTConfig config;
    ComConfController comConf;
    std::unique_ptr<PAConfigWidget> editor;
};

} // namespace

class TestPaConfigWidget : public QObject {
    Q_OBJECT

private slots:
    void defaults()
    {
        EditorStand stand;
        PAConfig& table = stand.table();
        QCOMPARE(table.curPA, 1);
        for (int pa = 0; pa < 96; ++pa) {
            const int sa = pa % 32;
            QCOMPARE(table.state(pa), sa >= 1 && sa <= 30);
            QCOMPARE(table.center[pa], 32);
            QCOMPARE(table.left[pa], 1);
            QCOMPARE(table.right[pa], 32);
            QCOMPARE(table.rcvCount[pa], pa >= 32 && pa < 64 ? 32 : 0);
        }
        QCOMPARE(stand.editor->button(0)->isEnabled(), false);
        QCOMPARE(stand.editor->button(31)->look(), int(miniButton::kBlank));
        QCOMPARE(stand.editor->button(33)->text(), QStringLiteral("01"));
        QVERIFY(stand.editor->button(1)->isCurrent());
        QCOMPARE(stand.form.label_PAState->text(), QStringLiteral("Подадрес 1: приём законен\n"));
        QCOMPARE(stand.form.RTNumberLabel1->text(), QStringLiteral("ОУ: 0"));
        QCOMPARE(stand.form.EditRT->text(), QStringLiteral("00"));
    }

    // A click on another subaddress selects it and makes it legal (two viewChanged: the
    // selection with the old legality, then true); on the current one it toggles (one).
    void clicks_data()
    {
        QTest::addColumn<int>("pa");
        QTest::addColumn<bool>("legalBefore");
        QTest::addColumn<bool>("legalAfter");
        QTest::addColumn<int>("current");
        QTest::addColumn<Calls>("signals");
        QTest::newRow("other, illegal") << 37 << false << true << 37
                                        << Calls{{37, false}, {37, true}};
        QTest::newRow("other, legal") << 70 << true << true << 70 << Calls{{70, true}, {70, true}};
        QTest::newRow("current, legal") << 1 << true << false << 1 << Calls{{1, false}};
        QTest::newRow("current, illegal") << 1 << false << true << 1 << Calls{{1, true}};
    }
    void clicks()
    {
        QFETCH(int, pa);
        QFETCH(bool, legalBefore);
        EditorStand stand(true);
        stand.editor->setState(pa, legalBefore);
        QSignalSpy viewChanged(&stand.table(), &PAConfig::viewChanged);
        stand.editor->button(pa)->click();
        QTEST(stand.table().state(pa), "legalAfter");
        QTEST(stand.table().curPA, "current");
        QTEST(Calls(viewChanged), "signals");
        QFETCH(bool, legalAfter);
        QCOMPARE(stand.editor->button(pa)->look(), int(legalAfter ? miniButton::kEnabled : miniButton::kDisabled));
    }

    // After a configuration is read (and the editor refreshed), the first click on the
    // current subaddress toggles from the legality read, not from the button's old mark.
    void firstClickAfterLoading()
    {
        EditorStand stand;
        PAConfig& table = stand.table();
        table.statePA[0][3] = false; // as a file leaves it
        table.curPA = 3;
        stand.editor->refresh();
        QCOMPARE(stand.editor->button(3)->look(), int(miniButton::kDisabled));
        QSignalSpy viewChanged(&table, &PAConfig::viewChanged);
        stand.editor->button(3)->click();
        QVERIFY(table.state(3));
        QCOMPARE(Calls(viewChanged), Calls({{3, true}}));
    }

    // Typed addresses are clamped: 0..30 with group messages, 0..31 without.
    void rtAddressField_data()
    {
        QTest::addColumn<bool>("notUseGroupMsgs");
        QTest::addColumn<bool>("secondField");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("address");
        QTest::newRow("45 with group messages") << false << false << "45" << 30;
        QTest::newRow("45 without group messages") << true << false << "45" << 31;
        QTest::newRow("31 with group messages, run page") << false << true << "31" << 30;
        QTest::newRow("7") << false << true << "7" << 7;
        QTest::newRow("blank") << true << false << "" << 0;
    }
    void rtAddressField()
    {
        QFETCH(bool, notUseGroupMsgs);
        QFETCH(bool, secondField);
        QFETCH(QString, typed);
        QFETCH(int, address);
        EditorStand stand;
        stand.comConf.set_notUseGroupMsgs(notUseGroupMsgs);
        QSignalSpy told(&stand.table(), &PAConfig::rtAddrChanged);
        EditorStand::type(secondField ? stand.form.EditRT2 : stand.form.EditRT, typed);
        QCOMPARE(stand.config.AllConf_.rtAddrv(), address);
        QCOMPARE(Calls(told), Calls({{address}}));
        const QString shown = QStringLiteral("%1").arg(address, 2, 10, QLatin1Char('0'));
        QCOMPARE(stand.form.EditRT->text(), shown);
        QCOMPARE(stand.form.EditRT2->text(), shown);
        QCOMPARE(stand.form.RTNumberLabel2->text(), QStringLiteral("ОУ: %1").arg(address));
    }

    void groupMessagesBackMovesAddress31()
    {
        EditorStand stand;
        stand.comConf.set_notUseGroupMsgs(true);
        EditorStand::type(stand.form.EditRT, QStringLiteral("31"));
        QSignalSpy told(&stand.table(), &PAConfig::rtAddrChanged);
        stand.comConf.set_notUseGroupMsgs(false);
        QCOMPARE(stand.config.AllConf_.rtAddrv(), 30);
        QCOMPARE(Calls(told), Calls({{30}}));
    }

    void rtAddressPad()
    {
        EditorStand stand;
        int askedMode = -1;
        fixture::ScopedNumberAsker asker([&](const QPoint&, int mode, int) {
            askedMode = mode;
            return 12;
        });
        stand.form.CallRTNumPad2->click();
        QCOMPARE(askedMode, 0);
        QCOMPARE(stand.config.AllConf_.rtAddrv(), 12);
        stand.comConf.set_notUseGroupMsgs(true);
        fixture::ScopedNumberAsker cancelled([&](const QPoint&, int mode, int) {
            askedMode = mode;
            return -1;
        });
        stand.form.CallRTNumPad->click();
        QCOMPARE(askedMode, 2);
        QCOMPARE(stand.config.AllConf_.rtAddrv(), 12);
    }

    // The subaddress field is clamped to 1..30 within the chosen buffer type.
    void subaddressField_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("pa");
        QTest::newRow("0 receive") << 0 << "0" << 1;
        QTest::newRow("31 receive") << 0 << "31" << 30;
        QTest::newRow("31 transmit") << 1 << "31" << 62;
        QTest::newRow("12 transmit") << 1 << "12" << 44;
    }
    void subaddressField()
    {
        QFETCH(int, type);
        QFETCH(QString, typed);
        EditorStand stand;
        stand.form.comboBufType->setCurrentIndex(type);
        EditorStand::type(stand.form.EditPA, typed);
        QTEST(stand.table().curPA, "pa");
        QFETCH(int, pa);
        QCOMPARE(stand.form.EditPA->text(), QStringLiteral("%1").arg(pa % 32, 2, 10, QLatin1Char('0')));
        QVERIFY(stand.editor->button(pa)->isCurrent());
    }

    // Word-count rules as typed, and as stored.
    void rules_data()
    {
        QTest::addColumn<QString>("rule");
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        QTest::addColumn<int>("illegType");
        QTest::addColumn<int>("center");
        QTest::addColumn<int>("left");
        QTest::addColumn<int>("right");
        QTest::addColumn<int>("look");
        QTest::newRow("from 20 to 5") << "from" << "20" << "5" << 2 << 32 << 20 << 20 << 2;
        QTest::newRow("from 0 to 40") << "from" << "0" << "40" << 2 << 32 << 1 << 32 << 1;
        QTest::newRow("from 3 to 9") << "from" << "3" << "9" << 2 << 32 << 3 << 9 << 2;
        QTest::newRow("exactly 40") << "exactly" << "40" << "" << 1 << 32 << 1 << 32 << 2;
        QTest::newRow("exactly 0") << "exactly" << "0" << "" << 1 << 1 << 1 << 32 << 2;
        QTest::newRow("any") << "any" << "" << "" << 0 << 32 << 1 << 32 << 1;
    }
    void rules()
    {
        QFETCH(QString, rule);
        QFETCH(QString, first);
        QFETCH(QString, second);
        EditorStand stand;
        PAConfig& table = stand.table();
        stand.editor->setcurPA(40);
        table.illegType[40] = 3; // so that every rule chosen is a change
        QSignalSpy viewChanged(&table, &PAConfig::viewChanged);
        QSignalSpy wordCount(&table, &PAConfig::wordCountChanged);
        Ui::RTWindowClass& f = stand.form;
        if (rule == "from") {
            f.rb_WC_from->click();
            f.le_WC_from->setText(first);
            EditorStand::type(f.le_WC_to, second);
        } else if (rule == "exactly") {
            f.rb_WC_exactly->click();
            EditorStand::type(f.le_WC_exactly, first);
        } else {
            f.rb_WC_any->click();
        }
        QTEST(table.illegType[40], "illegType");
        QTEST(table.center[40], "center");
        QTEST(table.left[40], "left");
        QTEST(table.right[40], "right");
        QTEST(stand.editor->button(40)->look(), "look");
        QVERIFY(viewChanged.count() >= 1);
        QCOMPARE(viewChanged.first(), QList<QVariant>({40, true}));
        QVERIFY(!wordCount.isEmpty());
        QCOMPARE(wordCount.last(), QList<QVariant>({40}));
        QCOMPARE(f.le_WC_from->text(), QString::number(table.left[40]));
        QCOMPARE(f.le_WC_to->text(), QString::number(table.right[40]));
    }

    // Rule 3 through the pad: all 32 counts legal is the full look, one missing the partial one;
    // a change of the flags alone tells wordCountChanged only.
    void givenCountsThroughThePad()
    {
        EditorStand stand;
        PAConfig& table = stand.table();
        stand.form.rb_WC_given->click();
        QCOMPARE(table.illegType[1], 3);
        QVERIFY(stand.form.bt_WC_busy->isEnabled());
        QCOMPARE(stand.editor->button(1)->look(), int(miniButton::kSemiEnabled));

        QSignalSpy viewChanged(&table, &PAConfig::viewChanged);
        QSignalSpy wordCount(&table, &PAConfig::wordCountChanged);
        stand.form.bt_WC_busy->click();
        BigNumPad* pad = stand.editor->numPad;
        QVERIFY(pad->isVisible());
        for (int i = 0; i < 32; ++i)
            pad->numberButton(i)->setChecked(true);
        pad->applyButton()->click();
        QCOMPARE(stand.editor->button(1)->look(), int(miniButton::kEnabled));
        QCOMPARE(viewChanged.count(), 0);
        QCOMPARE(Calls(wordCount), Calls({{1}}));

        stand.form.bt_WC_busy->click();
        pad->numberButton(31)->setChecked(false);
        pad->applyButton()->click();
        QVERIFY(!table.pWCount[1][31]);
        QCOMPARE(stand.editor->button(1)->look(), int(miniButton::kSemiEnabled));
    }

    void busy()
    {
        EditorStand stand;
        QSignalSpy viewChanged(&stand.table(), &PAConfig::viewChanged);
        stand.form.cb_busy->click();
        QVERIFY(stand.table().busy[1]);
        QCOMPARE(stand.editor->button(1)->busyLook(), int(miniButton::kBusy));
        QCOMPARE(Calls(viewChanged), Calls({{1, true}}));
    }

    // Both fills write the transmit row of the current subaddress and nothing else.
    void fills_data()
    {
        QTest::addColumn<bool>("random");
        QTest::newRow("sequence") << false;
        QTest::newRow("random") << true;
    }
    void fills()
    {
        QFETCH(bool, random);
        EditorStand stand;
        PAConfig& table = stand.table();
        stand.editor->setcurPA(32 + 7);
        QVERIFY(stand.form.hexEditorPanel->isEnabled());
        for (int row = 0; row < 96; ++row)
            for (int w = 0; w < 32; ++w)
                table.rcvBuf[row][w] = quint16(0xA000 + w);
        if (random)
            emit stand.form.hexEditorPanel->fillRand();
        else
            emit stand.form.hexEditorPanel->fillSeq(0xFFF0, 3);
        int changed = 0;
        for (int w = 0; w < 32; ++w) {
            if (!random)
                QCOMPARE(table.sndBuf[7][w], quint16(0xFFF0 + 3 * w));
            changed += table.sndBuf[7][w] != 0;
        }
        QVERIFY(changed > 16);
        for (int sa = 0; sa < 32; ++sa)
            for (int w = 0; w < 32; ++w)
                if (sa != 7)
                    QCOMPARE(table.sndBuf[sa][w], quint16(0));
        for (int row = 0; row < 96; ++row)
            for (int w = 0; w < 32; ++w)
                QCOMPARE(table.rcvBuf[row][w], quint16(0xA000 + w));
        QVERIFY(stand.form.hexEditor2->isModified());
    }

    // Separate broadcast buffers add and remove the third buffer type and its buttons.
    void separateBuffers()
    {
        EditorStand stand(false);
        Ui::RTWindowClass& f = stand.form;
        auto* bc = f.frame_Buffers->findChild<QGroupBox*>(QStringLiteral("gBox_BC"));
        auto* fake = f.frame_Buffers->findChild<QGroupBox*>(QStringLiteral("gBox_FakeBC"));
        QVERIFY(bc && fake);
        QCOMPARE(f.comboBufType->count(), 2);
        QVERIFY(bc->isHidden());
        QVERIFY(fake->isHidden());

        stand.config.RTConf_->set_separateBcBuffers_(true);
        QCOMPARE(f.comboBufType->count(), 3);
        QCOMPARE(f.comboBufType->itemText(2), QStringLiteral("Групп. приём"));
        QVERIFY(!bc->isHidden());
        QVERIFY(fake->isHidden());

        stand.config.RTConf_->set_separateBcBuffers_(false);
        QCOMPARE(f.comboBufType->count(), 2);
        QVERIFY(bc->isHidden());
        QVERIFY(!fake->isHidden());
        QVERIFY(!fake->isEnabled());
    }

    // Each buffer box shows its whole title, with its buttons packed side by side.
    void boxTitles_data()
    {
        QTest::addColumn<bool>("separateBroadcast");
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("firstPa");
        QTest::newRow("receive") << true << "gBox_RX" << 0;
        QTest::newRow("transmit") << true << "gBox_TX" << 32;
        QTest::newRow("broadcast") << true << "gBox_BC" << 64;
        QTest::newRow("broadcast off") << false << "gBox_FakeBC" << -1;
    }
    void boxTitles()
    {
        QFETCH(bool, separateBroadcast);
        QFETCH(QString, name);
        QFETCH(int, firstPa);
        EditorStand stand(false);
        stand.config.RTConf_->set_separateBcBuffers_(true);
        stand.config.RTConf_->set_separateBcBuffers_(separateBroadcast);
        stand.form.tabWidget->setCurrentWidget(stand.form.PA);
        stand.top.show();
        QVERIFY(QTest::qWaitForWindowExposed(&stand.top));
        auto* box = stand.form.frame_Buffers->findChild<QGroupBox*>(name);
        QVERIFY(box && box->isVisible());
        QStyleOptionGroupBox option;
        option.initFrom(box);
        option.text = box->title();
        option.subControls = QStyle::SC_GroupBoxLabel | QStyle::SC_GroupBoxFrame;
        option.textAlignment = box->alignment();
        const QRect title = box->style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, box);
        QVERIFY2(box->rect().contains(title), qPrintable(QStringLiteral("title %1 px wide, box %2 px")
                                                             .arg(title.right() + 1)
                                                             .arg(box->width())));
        if (firstPa >= 0)
            for (int sa = 1; sa < 8; ++sa)
                QCOMPARE(stand.editor->button(firstPa + sa)->x() - stand.editor->button(firstPa + sa - 1)->x(), 20);
    }

    // What the data editors show: received words as read, transmit words all 32 (read-only
    // on the run page while the terminal runs), nothing for an illegal subaddress.
    void dataViews()
    {
        EditorStand stand;
        PAConfig& table = stand.table();
        Ui::RTWindowClass& f = stand.form;
        QCOMPARE(f.hexEditor1->wordCount(), 0u);
        stand.editor->setcurPA(33);
        QCOMPARE(f.hexEditor1->wordCount(), 32u);
        QCOMPARE(f.hexEditor2->wordCount(), 32u);
        QVERIFY(!f.hexEditor1->readOnly());
        stand.editor->setRunning(true);
        QVERIFY(f.hexEditor1->readOnly());
        stand.editor->setRunning(false);
        QVERIFY(!f.hexEditor1->readOnly());

        // The running terminal tells what it read.
        table.rcvCount[2] = 3;
        emit table.setHEBuffer(2, 0, 3);
        QCOMPARE(f.hexEditor2->wordCount(), 3u);
        emit table.setHEReadonly(true);
        QVERIFY(f.hexEditor1->readOnly() && f.hexEditor2->readOnly());

        stand.editor->button(33)->click(); // current: made illegal
        QCOMPARE(f.hexEditor1->wordCount(), 0u);
        QVERIFY(!f.hexEditorPanel->isEnabled());
        QCOMPARE(f.label_PAState->text(), QStringLiteral("Подадрес 1: передача незаконна\n"));
    }
};

TAVRIN_TEST_MAIN(TestPaConfigWidget)
#include "tst_pa_config_widget.moc"
