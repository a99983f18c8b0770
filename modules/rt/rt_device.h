#pragma once
// The bridge between an RT configuration and one open adapter acting as a remote terminal.
// The device control makes one per run: configure() programs the adapter, attach() lets
// every later edit of the configuration reach the adapter at once through the slots
// below, refreshFromAdapter() shows what the bus controller sent, and detach() reads the
// receive buffers back into the configuration and leaves terminal mode.
// Every call comes from the GUI thread.

#include "framework/core/device_cash.h"
#include "modules/rt/cash_write_scope.h"
#include "modules/rt/rt_slot_tables.h"

#include <QObject>

class AllConf;
class RTConfig;

namespace mko::core {
class CoreDevice;
}

class RTDevice : public QObject {
    Q_OBJECT

public:
    // Parts of configure(): 1 general flags and registers, 2 status word and terminal
    // set-up, 4 both lists in one library call. The control passes all three.
    enum ConfigureParts { kGeneral = 1, kTerminal = 2, kOneCall = 4, kAllParts = 7 };

    // Keeps the device's current handle; the register cache is built over the device.
    RTDevice(mko::core::CoreDevice* device, RTConfig* config);
    ~RTDevice() override;
    RTDevice(const RTDevice&) = delete;
    RTDevice& operator=(const RTDevice&) = delete;

    // 0, or the first library error met.
    int configure(int parts);
    // Connects the configuration's change signals once, then reads the shown buffer.
    void attach(AllConf* all_conf);
    // Disconnects, reads the receive buffers back, releases the cache and leaves
    // terminal mode; the result of that last step.
    int detach(AllConf* all_conf);

    void applyModeCodeLegality();
    // Writes the transmit image of a transmit buffer (pa 32..63); nothing for others.
    void writeBuffer(int pa);
    // Reads back the mode-command data words the bus controller sent and re-reads the
    // shown receive buffer. Called while the device runs.
    void refreshFromAdapter();

    // The adapter's buffer of pa, 0 outside 0..95.
    int saBuffer(int pa) const;
    // The bus type the adapter reports now (2 USB), 1 when it cannot be read.
    int liveBusType() const;
    // The adapter's type number, 0 when it cannot be read.
    int adapterTypeId() const;

    int handle() const { return handle_; }
    int stack_id() const { return stack_; }
    DeviceCash* cash() { return &cash_; }
    bool is_configured() const { return configured_; }
    bool is_connected() const { return connected_; }
    int bufferCount() const { return bufferCount_; }

public slots:
    int setRTAddr(int address);
    void changeWordCount(int pa);
    void changePAState(int pa, bool enabled);
    void updateBuffer(int pa);
    void showBuffer(int pa);
    void updateAndShowBuffer(int pa);
    void exec_writeToBuffer();
    void setDeviceControlAccepted(bool value);
    void setExtendedOS(bool value);
    void setIsBusy(bool value);
    void setServiceRequest(bool value);
    void setSubsystemFail(bool value);
    void setRTFail(bool value);
    void setErrorInMessage(bool value);
    void setBcstRcvd(bool value);
    void setReserved12(bool value);
    void setReserved13(bool value);
    void setReserved14(bool value);
#define RT_MODE_CODE_SLOT(slot, field, stem, first_word, data_word) void slot(bool legal);
    RT_MODE_CODE_SLOTS(RT_MODE_CODE_SLOT)
#undef RT_MODE_CODE_SLOT
    void setSendVectWordval(uint value);
    void setSendVSKval(uint value);

private:
    // Whether the broadcast receive buffers (pa 64..95) exist: the condition that made them.
    bool hasBroadcastBuffers() const;
    // The one status flag of a status slot for the layout in force.
    void writeStatusBit(uint32_t extended_code, uint32_t basic_code, bool value);
    void setModeCodeLegality(uint16_t first_word, bool legal);
    // The terminal address as the adapter holds it now.
    int liveAddress() const;
    // The mode-command data word last received with `command`; false when it cannot be read.
    bool readModeCodeData(uint16_t command, uint& value);
    // Connects (or disconnects) every change signal that attach() listens to.
    void connectConfiguration(AllConf* all_conf, bool connect);

    RTConfig* config_;
    int handle_;
    int stack_ = 0;
    mko::core::CoreDevice* device_;
    DeviceCash cash_;
    rt::CashLatch latch_;
    bool configured_ = false;
    bool connected_ = false;
    int bufferCount_ = 0;
    bool cacheRefreshed_ = false;
    bool modeCodeReadReported_ = false;
};
