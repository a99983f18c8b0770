#pragma once
// The hexadecimal field of one adapter register in the inspector window. A field knows
// only its address; it reads and writes the adapter through the hub (MindCenterWidget)
// with a small protocol of signals that carry an address and a code or a value:
//
//   hub -> field  send(addr, code)      0 show a pattern, 1 unlock, 2 ask for the value
//                                       (unless locked), 3 report the text as a value;
//                                       addr -1 means every field
//   field -> hub  send(addr, 1)         read the register and answer with update_value
//   field -> hub  update_value(addr, v) write the register (Enter, code 3)
//   hub -> field  update_value(addr, v) show the value (unless locked)
//
// Typing locks a field (red text): polls leave the user's text alone until Enter writes
// it or Escape brings the adapter's value back (blue text).

#include <QLineEdit>

class SmartyLineEdit : public QLineEdit {
    Q_OBJECT
    Q_PROPERTY(QString AddrValue READ addrValue WRITE setAddrValue)
    Q_PROPERTY(QString AddrValue16 READ addrValue16 WRITE setAddrValue16)
public:
    explicit SmartyLineEdit(QWidget* parent = nullptr);

    int address() const { return m_address; }
    bool hasValidAddress() const { return m_addressValid; }
    bool isLocked() const { return m_locked; }

    QString addrValue() const;
    QString addrValue16() const;

signals:
    void send(int addr, int code);

public slots:
    virtual void returnPressedSlot();
    void TextEditToLock();
    void setAddrValue(const QString& addr);
    void setAddrValue16(const QString& addr);
    void test();

protected:
    void keyPressEvent(QKeyEvent* event) override;

    void unlock();
    // Acts on a hub message for `addr` (this field's address, or -1 for all).
    void receive(int addr, int code);
    // Shows `value` unless locked or the text shows it already.
    void display(int addr, const QString& text);
    // The text as an unsigned hexadecimal number; 0 when it does not parse.
    quint32 textNumber() const;

    virtual QString pattern() const = 0;
    virtual void reportValue(quint32 number) = 0;

private:
    void setAddress(const QString& text, int base);
    void setTextColour(const QColor& colour);

    int m_address = 0;
    bool m_addressValid = false;
    bool m_locked = false;
};

// A 16-bit register: shows four upper-case hexadecimal digits.
class SmartyLineEdit16 : public SmartyLineEdit {
    Q_OBJECT
public:
    explicit SmartyLineEdit16(QWidget* parent = nullptr);

signals:
    void update_value16(int addr, int value);

public slots:
    void returnPressedSlot() override;
    void set_value16(int addr, int value);
    void recv(int addr, int code);

protected:
    QString pattern() const override;
    void reportValue(quint32 number) override;
};

// A 32-bit register: shows eight upper-case hexadecimal digits; its text is an unsigned number.
class SmartyLineEdit32 : public SmartyLineEdit {
    Q_OBJECT
public:
    explicit SmartyLineEdit32(QWidget* parent = nullptr);

signals:
    void update_value32(int addr, int value);

public slots:
    void returnPressedSlot() override;
    void set_value32(int addr, int value);
    void recv(int addr, int code);

protected:
    QString pattern() const override;
    void reportValue(quint32 number) override;
};
