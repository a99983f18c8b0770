// The editing controllers of the terminal's records, and what the configuration takes
// from the adapter.

#include "framework/core/core_device.h"
#include "framework/io/archive.h"
#include "modules/rt/config/rt_config.h"
#include "tests/framework/core/adapter_fixture.h"
#include "tests/support/test_main.h"

#include <QMetaMethod>
#include <QSignalSpy>

namespace {

// "name(args)" of every signal or slot a class declares itself, in meta-object order.
QStringList own_methods(const QMetaObject& meta, QMetaMethod::MethodType type)
{
    // methodOffset() is where the class's own methods start, so those inherited from QObject are
    // skipped and the positions tested below count from the class's first declaration.
    QStringList methods;
    for (int i = meta.methodOffset(); i < meta.methodCount(); ++i)
        if (meta.method(i).methodType() == type)
            methods << QString::fromLatin1(meta.method(i).methodSignature());
    return methods;
}

} // namespace

// Except for adaptToDevice, which starts the simulated adapters, the tests work on records and
// controllers in memory and need no adapter library.
class TestRtConfControllers : public QObject {
    Q_OBJECT

private slots:
    // The accessors carry their own stems, not the field names; signals and slots keep
    // the order of the fields.
    void accessorNames()
    {
        // The trailing underscore keeps the name apart from Qt's signals macro, as with slots_
        // below. The first two signals concern the whole record, so field n, counted from 0, is at
        // 2 + n.
        const QStringList signals_ = own_methods(AllConfDataController::staticMetaObject, QMetaMethod::Signal);
        QCOMPARE(signals_.size(), 2 + 51);
        QCOMPARE(signals_.mid(0, 4), (QStringList{"changed()", "need_resync()", "rtAddrv_changed(int)",
                                                  "deviceControlAcceptedv_changed(bool)"}));
        QCOMPARE(signals_.at(2 + 12), QStringLiteral("useAltstatusv_changed(bool)"));
        // Field 13 is acceptInterfaceControl in the record, yet its stem is getInterfaceControl_.
        // That stem ends in an underscore itself, which gives the double one before "changed".
        QCOMPARE(signals_.at(2 + 13), QStringLiteral("getInterfaceControl__changed(bool)"));
        QCOMPARE(signals_.at(2 + 28), QStringLiteral("getInterfaceControl_1__changed(bool)"));
        QCOMPARE(signals_.at(2 + 42), QStringLiteral("unblockGTransmitter_1__changed(bool)"));
        // Fields 43 to 50 are the data words; from here the argument is uint instead of bool.
        QCOMPARE(signals_.at(2 + 43), QStringLiteral("SendVectWordval_changed(uint)"));
        QCOMPARE(signals_.last(), QStringLiteral("UnblockGTransmittervalBC_changed(uint)"));
        const QStringList slots_ = own_methods(AllConfDataController::staticMetaObject, QMetaMethod::Slot);
        QCOMPARE(slots_.mid(0, 3), (QStringList{"force_resync()", "set_rtAddrv(int)", "set_deviceControlAcceptedv(bool)"}));
        QCOMPARE(slots_.last(), QStringLiteral("set_UnblockGTransmittervalBC(uint)"));

        // Here the whole list is compared: the two common signals, the stack size and the twelve
        // options. Renaming or moving a field's signal therefore fails the test.
        QCOMPARE(own_methods(RTConfDataController::staticMetaObject, QMetaMethod::Signal),
                 (QStringList{"changed()", "need_resync()", "cmdStackSizev_changed(int)", "rewriteErrorData__changed(bool)",
                              "resetTimeStamp__changed(bool)", "setTimestamp__changed(bool)",
                              "resetServiceRequest__changed(bool)", "unknownCommandsExtensions__changed(bool)",
                              "ignoreRcvWhenBusy__changed(bool)", "ignoreRcvForForbidden__changed(bool)",
                              "selftestInReplyWord__changed(bool)", "notTransmitVSKIfBusy__changed(bool)",
                              "notTransmitDWIfBusy__changed(bool)", "separateBcBuffers__changed(bool)",
                              "externalBitWord__changed(bool)"}));
    }

    // A set slot, reached by its name, changes the field behind its odd stem and announces
    // it; the same value again changes and announces nothing.
    void setSlotsByName_data()
    {
        QTest::addColumn<QByteArray>("stem");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("element");
        QTest::newRow("busControlAccepted") << QByteArray("deviceControlAcceptedv") << QVariant(true)
                                            << "<busControlAccepted>TRUE</busControlAccepted>";
        QTest::newRow("resetRT_1") << QByteArray("setRTToDefault_1_") << QVariant(true) << "<resetRT_1>TRUE</resetRT_1>";
        // The type held by the QVariant becomes the argument type in the looked-up signature.
        // Without the u suffix the value would be an int, and the test would look for
        // set_SyncvalBC(int).
        QTest::newRow("Sync_Data_BC") << QByteArray("SyncvalBC") << QVariant(0xF00Du)
                                      << "<Sync_Data_BC>F00D</Sync_Data_BC>";
        QTest::newRow("rtAddr") << QByteArray("rtAddrv") << QVariant(17) << "<rtAddr>17</rtAddr>";
    }
    void setSlotsByName()
    {
        QFETCH(QByteArray, stem);
        QFETCH(QVariant, value);
        AllConf terminal;
        // The "2" is the prefix the SIGNAL() macro adds, needed because the name is put together
        // at run time. A name that matches no signal leaves the spy invalid, which the check below
        // catches.
        QSignalSpy field(&terminal, ("2" + stem + "_changed(" + value.typeName() + ")").constData());
        QSignalSpy changed(&terminal, &AllConfDataController::changed);
        QVERIFY(field.isValid());
        const QMetaObject& meta = AllConfDataController::staticMetaObject;
        const int slot = meta.indexOfSlot(("set_" + stem + "(" + value.typeName() + ")").constData());
        QVERIFY(slot >= 0);
        const QMetaMethod method = meta.method(slot);
        // The second round sends the same value again, so the counts of 1 below prove both the
        // announcement and the silence.
        for (int round = 0; round < 2; ++round) {
            QVariant copy = value;
            // QGenericArgument holds just a pointer to the value, so copy has to live through the
            // call; the direct connection runs the slot before invoke returns.
            QVERIFY(method.invoke(&terminal, Qt::DirectConnection, QGenericArgument(copy.typeName(), copy.constData())));
        }
        QCOMPARE(field.count(), 1);
        QCOMPARE(field.at(0).at(0), value);
        QCOMPARE(changed.count(), 1);
        // The signals alone can't show which field was written. The saved text can, since its
        // elements carry the field names: SyncvalBC must turn up as Sync_Data_BC, in hexadecimal,
        // while rtAddr is decimal.
        mko::io::DOMArchive archive;
        archive.write(terminal.data_);
        QFETCH(QString, element);
        QVERIFY2(archive.toString(1).contains(element), qPrintable(element));
    }

    // The field's own signal comes before the general changed(), and setting the value already
    // held, false in a new record, emits neither.
    void useAltstatusOrder()
    {
        AllConf terminal;
        QStringList order;
        connect(&terminal, &AllConfDataController::useAltstatusv_changed, this, [&] { order << "field"; });
        connect(&terminal, &AllConfDataController::changed, this, [&] { order << "changed"; });
        terminal.set_useAltstatusv(false);
        QVERIFY(order.isEmpty());
        terminal.set_useAltstatusv(true);
        QCOMPARE(order, (QStringList{"field", "changed"}));
        QVERIFY(terminal.data_.useAltstatus);
    }

    // The configuration's terminal address is the one its controller holds.
    void addressFollowsTheController()
    {
        RTConfig config;
        mko::core::RTDeviceControlEx& terminal = config;
        // The address is read through the base class, as code that knows only the device interface
        // would. 0 comes last because a new configuration already has it; after 31 it has to be a
        // real change.
        for (int address : {5, 31, 0}) {
            config.AllConf_.set_rtAddrv(address);
            QCOMPARE(terminal.rt_address(), address);
        }
    }

    // A controller without a record edits its own; binding another asks views to re-sync.
    void binding()
    {
        AllConfDataController controller;
        controller.set_rtAddrv(4);
        AllConfData record;
        QSignalSpy resync(&controller, &AllConfDataController::need_resync);
        // The controller now edits the caller's record without copying its own values over: the
        // address reads 0, from the new record, not 4.
        controller.bind(&record);
        QCOMPARE(resync.count(), 1);
        QCOMPARE(controller.rtAddrv(), 0);
        controller.set_rtAddrv(6);
        QCOMPARE(record.rtAddr, 6);
        // A null record brings back the controller's own one, still at 4; the 6 went to the bound
        // record alone.
        controller.bind(nullptr);
        QCOMPARE(controller.rtAddrv(), 4);
    }

    // The adapter's clocks (16 and 12 MHz only), memory in K words and power switch.
    void adaptToDevice_data()
    {
        QTest::addColumn<int>("adapter");
        QTest::addColumn<int>("freq");
        QTest::addColumn<int>("on_chip");
        QTest::addColumn<int>("on_board");
        QTest::addColumn<bool>("power");
        // Clock sets are 3 for both clocks and 1 for 16 MHz alone. An adapter without on-board
        // memory reports 0 for it.
        QTest::newRow("PCI 0x2604") << 1 << 3 << 4 << 64 << false;
        QTest::newRow("PCI 0x2617") << 4 << 3 << 4 << 16 << false;
        QTest::newRow("PCI 0x2619, 16 MHz only") << 5 << 1 << 4 << 0 << false;
        QTest::newRow("USB 0x2620") << 6 << 3 << 4 << 0 << true;
    }
    void adaptToDevice()
    {
        QFETCH(int, adapter);
        // The simulated adapters must be running before the device object is made for one of them.
        fixture::start_simulated_adapters();
        mko::core::CoreDevice device(adapter);
        RTConfig config;
        // Both choices are ones an adapter here may lack: none offers 24 MHz, and two rows have no
        // on-board memory. The last comparisons require adapt_to_device to update what is
        // available and leave the user's choices as they were.
        config.ComConf_->freq = Conf::Freq24MHz;
        config.ComConf_->ramLocation = Conf::RamOnBoard;
        config.adapt_to_device(device);
        QTEST(int(config.ComConf_->availableFreq), "freq");
        QTEST(int(config.ComConf_->ramOnCrystalSize), "on_chip");
        QTEST(int(config.ComConf_->ramOnBoardSize), "on_board");
        QTEST(config.ComConf_->controlPower, "power");
        QCOMPARE(config.ComConf_->freq, Conf::Freq24MHz);
        QCOMPARE(config.ComConf_->ramLocation, Conf::RamOnBoard);
        vx3emu_reset_library();
    }
};

TAVRIN_TEST_MAIN(TestRtConfControllers)
#include "tst_rt_conf_controllers.moc"
