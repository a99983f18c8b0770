#pragma once
// The adapter inspector window: a live view of one adapter's bridge registers, bus-chip
// registers and RAM banks through the adapter library's back door, polled every 500 ms
// while the window is shown. Typing a value into a register or RAM cell writes it and
// shows what the adapter reads back.
//
// The constructor does all the work: it applies the form, wires every field to the hub,
// opens the back door, fits the pages and bank buttons to the adapter and starts the hub.
// The opener asks accessHandle(): zero means the back door did not open (the window is then
// deleted unseen). The back door stays open while the window exists.

#include "framework/gui/mdi/mdi_child.h"

#include <memory>

class BackDoorAccess;
class MindCenterWidget;
namespace Ui {
class MainWindow;
}
namespace qv7 {
struct AdapterFacts;
}

class MyWidget : public MdiChild {
    Q_OBJECT
public:
    explicit MyWidget(int deviceNumber);
    ~MyWidget() override;

    int accessHandle() const;
    int libraryError() const;
    int systemError() const;
    int deviceNumber() const { return m_deviceNumber; }

    MindCenterWidget* hub() const { return m_hub; }

public slots:
    void onAnother() {}
    void onClose() {}
    void onAccepted() {}
    void onChange() {}

private:
    void wireFields(const QFont& font, int w, int h);
    void prepareRamTable(const QFont& font, int w, int h);
    void fitTo(const qv7::AdapterFacts& facts);

    std::unique_ptr<BackDoorAccess> m_access;
    int m_deviceNumber;
    std::unique_ptr<Ui::MainWindow> m_form;
    MindCenterWidget* m_hub = nullptr;
};
