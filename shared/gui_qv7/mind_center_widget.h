#pragma once
// The hub of one inspector window (object name "MainMC"): every register and RAM access of
// the window goes through it to the window's back door. It answers the fields' protocol
// (see smarty_line_edit.h), polls every 500 ms, drives the 8 x 8 RAM table with its page,
// shows the adapter's clock frequency and switches the back door's RAM bank.
//
// It shows nothing: the form places it as a tiny widget, and it hides itself when started.

#include <QTextEdit>

class BackDoorAccess;
class QLabel;
class QTableWidget;
class QTimer;

class MindCenterWidget : public QTextEdit {
    Q_OBJECT
    Q_PROPERTY(QString AddrValue READ addrValue WRITE setAddrValue)
public:
    static constexpr int kPageAddress = 0x100000; // the RAM page field's address
    static constexpr int kPollIntervalMs = 500;

    explicit MindCenterWidget(QWidget* parent = nullptr);

    // The window's access object (not owned); called before init().
    void setAccess(BackDoorAccess* access);
    // Polls only while `window` is visible: a hidden inspector reads nothing.
    void followVisibilityOf(QWidget* window);
    // Finds the RAM table, shows page 0, unlocks every field, hides itself and starts polling.
    void init();

    QString addrValue() const { return m_addrValue; }
    int page() const { return m_page; }
    bool isPolling() const;

signals:
    void update_value32(int addr, int var);
    void update_value16(int addr, int var);
    void update_mem();
    void send(int addr, int code);

public slots:
    void set_value16(int addr, int var);
    void set_value32(int addr, int var);
    void FormSetMem(int row, int column);
    void recv(int addr, int code);
    void updateSlot();
    void TableStartEdit(int i, int j);
    void TableJumpToCell(int i1, int j1, int i2, int j2);
    void SetBank0();
    void SetBank1();
    void SetBank2();
    void SetBank3();
    void SetBank4();
    void FormPageSet();
    void PageSet(int page);
    void PageUp();
    void PageDown();
    void setAddrValue(const QString& addr);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    int readRegister(int addr);
    int writeAndReadBack(int addr, int var);
    void switchBank(int bank);
    void showPageHeaders();
    void refreshCells();
    void refreshCell(int row, int column);
    QLabel* frequencyLabel() const;

    QString m_addrValue;
    bool m_active = false;
    BackDoorAccess* m_access = nullptr;
    int m_page = 0;
    QTableWidget* m_table = nullptr;
    // Set while the hub itself writes into the table, so that the table's change
    // notifications write nothing back to the adapter.
    bool m_refreshing = false;
    QTimer* m_timer = nullptr;
    QWidget* m_window = nullptr;
};
