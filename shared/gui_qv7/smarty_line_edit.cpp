/*
 * Implements the hexadecimal register fields: the base class keeps the address, the lock and the
 * text colour, while the 16-bit and 32-bit classes add signals and slots for their own value
 * width. Messages come in through recv and go on to receive; values come in through set_value16 or
 * set_value32 and go on to display, which drops them while the field is locked. Enter, Escape or
 * an unlock message ends the lock.
 */
#include "shared/gui_qv7/smarty_line_edit.h"

#include <QKeyEvent>

namespace {

enum HubCode { kShowPattern = 0, kUnlock = 1, kAskValue = 2, kReportValue = 3 };
constexpr int kEveryField = -1;
// Travels from field to hub; the equal number of kUnlock belongs to the other direction.
constexpr int kReadRequest = 1;

// The digit count is a minimum and cuts nothing off, so callers mask first: 0x1F with 4 digits
// gives 001F.
QString hex_text(quint32 value, int digits)
{
    return QStringLiteral("%1").arg(value, digits, 16, QLatin1Char('0')).toUpper();
}

} // namespace

SmartyLineEdit::SmartyLineEdit(QWidget* parent) : QLineEdit(parent)
{
    // Only the user's edits lock the field, never the hub's setText.
    connect(this, &QLineEdit::textEdited, this, &SmartyLineEdit::TextEditToLock);
    unlock();
}

QString SmartyLineEdit::addrValue() const
{
    return QString::number(m_address);
}

QString SmartyLineEdit::addrValue16() const
{
    return QString::number(m_address, 16);
}

void SmartyLineEdit::returnPressedSlot() {}

void SmartyLineEdit::TextEditToLock()
{
    m_locked = true;
    setTextColour(Qt::red);
}

void SmartyLineEdit::setAddrValue(const QString& addr)
{
    setAddress(addr, 10);
}

void SmartyLineEdit::setAddrValue16(const QString& addr)
{
    setAddress(addr, 16);
}

void SmartyLineEdit::test() {}

// Both address properties end here, so the later call wins. Text that does not parse sets address
// 0 and marks it invalid, which keeps Enter from writing.
void SmartyLineEdit::setAddress(const QString& text, int base)
{
    bool ok = false;
    const int address = text.toInt(&ok, base);
    m_addressValid = ok;
    m_address = ok ? address : 0;
}

void SmartyLineEdit::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        // Give up the edit: show the adapter's value again at once.
        unlock();
        // Sent after unlock, since display would drop the answer while the field is locked.
        emit send(m_address, kReadRequest);
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void SmartyLineEdit::unlock()
{
    m_locked = false;
    setTextColour(Qt::blue);
}

void SmartyLineEdit::setTextColour(const QColor& colour)
{
    QPalette colours = palette();
    colours.setColor(QPalette::Text, colour);
    setPalette(colours);
}

quint32 SmartyLineEdit::textNumber() const
{
    bool ok = false;
    // Parsed as unsigned because F0F0F0F0 is 4042322160, which does not fit an int.
    const quint32 number = text().toUInt(&ok, 16);
    return ok ? number : 0;
}

void SmartyLineEdit::receive(int addr, int code)
{
    if (addr != m_address && addr != kEveryField)
        return;
    switch (code) {
    case kShowPattern: setText(pattern()); break;
    case kUnlock: unlock(); break;
    case kAskValue:
        if (!m_locked)
            emit send(m_address, kReadRequest);
        break;
    // Reports the text even while the field is locked, and leaves the lock as it is.
    case kReportValue: reportValue(textNumber()); break;
    default: break;
    }
}

void SmartyLineEdit::display(int addr, const QString& text)
{
    // Compared as text, so that a value the user typed in lower case shows in upper case
    // once it has been read back.
    if (addr != m_address || m_locked || this->text() == text)
        return;
    setText(text);
}

SmartyLineEdit16::SmartyLineEdit16(QWidget* parent) : SmartyLineEdit(parent)
{
    connect(this, &QLineEdit::returnPressed, this, &SmartyLineEdit16::returnPressedSlot);
}

void SmartyLineEdit16::returnPressedSlot()
{
    const quint32 number = textNumber();
    // Unlocked before the signal, so that display already accepts a value that comes back during
    // the emit.
    unlock();
    if (hasValidAddress())
        emit update_value16(address(), static_cast<int>(number & 0xFFFF));
}

void SmartyLineEdit16::set_value16(int addr, int value)
{
    // The mask drops the sign bits, so -1 shows as FFFF.
    display(addr, hex_text(static_cast<quint32>(value) & 0xFFFF, 4));
}

void SmartyLineEdit16::recv(int addr, int code)
{
    receive(addr, code);
}

QString SmartyLineEdit16::pattern() const
{
    return QStringLiteral("F0F0");
}

void SmartyLineEdit16::reportValue(quint32 number)
{
    emit update_value16(address(), static_cast<int>(number & 0xFFFF));
}

SmartyLineEdit32::SmartyLineEdit32(QWidget* parent) : SmartyLineEdit(parent)
{
    connect(this, &QLineEdit::returnPressed, this, &SmartyLineEdit32::returnPressedSlot);
}

void SmartyLineEdit32::returnPressedSlot()
{
    const quint32 number = textNumber();
    unlock();
    if (hasValidAddress())
        emit update_value32(address(), static_cast<int>(number));
}

void SmartyLineEdit32::set_value32(int addr, int value)
{
    display(addr, hex_text(static_cast<quint32>(value), 8));
}

void SmartyLineEdit32::recv(int addr, int code)
{
    receive(addr, code);
}

QString SmartyLineEdit32::pattern() const
{
    return QStringLiteral("F0F0F0F0");
}

void SmartyLineEdit32::reportValue(quint32 number)
{
    emit update_value32(address(), static_cast<int>(number));
}
