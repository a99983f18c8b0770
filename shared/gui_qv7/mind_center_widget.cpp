/*
 * Carries values between the fields, the RAM table and the back door. A field's write goes to the
 * device, is read back and is broadcast with its address; a field's read request is answered with
 * the same broadcast. The timer asks the fields to refresh and rereads the table. setAccess() and
 * followVisibilityOf() belong before init(), which loads the first page and decides whether
 * polling starts at once. Without an access object reads give 0 and writes go nowhere.
 */
#include "shared/gui_qv7/mind_center_widget.h"

#include "shared/qv7/backdoor_access.h"

#include <QEvent>
#include <QLabel>
#include <QTableWidget>
#include <QTimer>

namespace {

enum HubCode { kUnlock = 1, kAskValue = 2, kReportValue = 3 };
constexpr int kReadRequest = 1;
// Sent in place of an address when a message is meant for all fields.
constexpr int kEveryField = -1;
constexpr int kTableSide = 8;
constexpr int kPageStep = 32; // half of the 64 words the table shows
constexpr int kBank32Low = 1; // banks 1 and 2 hold 32-bit registers
constexpr int kBank32High = 2;
constexpr int kBank16 = 3;

const char* const kFrequencies[] = {"16 MHz", "12 MHz", "24 MHz", "48 MHz"};

// Only 16 bits are shown, so headers wrap past the end: page 0xFFFC plus 8 reads "0004".
QString header_text(int value)
{
    return QStringLiteral("%1").arg(value & 0xFFFF, 4, 16, QLatin1Char('0'));
}

// Keeps a flag set for one scope.
class FlagGuard {
public:
    explicit FlagGuard(bool& flag) : flag_(flag), previous_(flag) { flag_ = true; }
    // Puts back the earlier value instead of false, so an inner guard does not end the protection
    // of an outer one.
    ~FlagGuard() { flag_ = previous_; }

private:
    bool& flag_;
    bool previous_;
};

} // namespace

MindCenterWidget::MindCenterWidget(QWidget* parent) : QTextEdit(parent) {}

void MindCenterWidget::setAccess(BackDoorAccess* access)
{
    m_access = access;
}

void MindCenterWidget::followVisibilityOf(QWidget* window)
{
    // Otherwise the former window would go on sending its events here after a change of window.
    if (m_window)
        m_window->removeEventFilter(this);
    m_window = window;
    if (m_window)
        m_window->installEventFilter(this);
}

void MindCenterWidget::init()
{
    if (QWidget* parent = parentWidget())
        m_table = parent->findChild<QTableWidget*>(QStringLiteral("tableWidget"));
    // Must precede PageSet(), which leaves the table alone while the hub is inactive.
    m_active = true;
    PageSet(0);
    emit send(kEveryField, kUnlock);
    hide();
    m_timer = new QTimer(this);
    m_timer->setInterval(kPollIntervalMs);
    connect(m_timer, &QTimer::timeout, this, &MindCenterWidget::updateSlot);
    // With a window that is still hidden, the Show event in eventFilter() starts the timer
    // instead.
    if (!m_window || m_window->isVisible())
        m_timer->start();
}

bool MindCenterWidget::isPolling() const
{
    return m_timer && m_timer->isActive();
}

bool MindCenterWidget::eventFilter(QObject* watched, QEvent* event)
{
    // The timer is null until init() has run, and Show or Hide may arrive before that.
    if (watched == m_window && m_timer) {
        if (event->type() == QEvent::Show)
            m_timer->start();
        else if (event->type() == QEvent::Hide)
            m_timer->stop();
    }
    return QTextEdit::eventFilter(watched, event);
}

int MindCenterWidget::readRegister(int addr)
{
    return m_access ? m_access->readReg(addr) : 0;
}

int MindCenterWidget::writeAndReadBack(int addr, int var)
{
    // With no device to ask, the field gets back the value it sent.
    if (!m_access)
        return var;
    m_access->writeReg(addr, var);
    // The register is read again because the device may keep something other than what was
    // written; the field then shows the actual content.
    return m_access->readReg(addr);
}

void MindCenterWidget::set_value16(int addr, int var)
{
    // Addresses below the page address are registers. The page address itself changes the RAM
    // page, and higher ones are ignored.
    if (addr < kPageAddress)
        emit update_value16(addr, writeAndReadBack(addr, var));
    else if (addr == kPageAddress)
        PageSet(var);
}

void MindCenterWidget::set_value32(int addr, int var)
{
    emit update_value32(addr, writeAndReadBack(addr, var));
}

void MindCenterWidget::recv(int addr, int code)
{
    if (code != kReadRequest)
        return;
    const int value = readRegister(addr);
    // The bank sits above the low 16 bits: 0x20004 gives bank 2 and a 32-bit answer, 0x30004 gives
    // bank 3 and a 16-bit one. Other banks get no answer.
    const int bank = addr >> 16;
    if (bank == kBank32Low || bank == kBank32High)
        emit update_value32(addr, value);
    else if (bank == kBank16)
        emit update_value16(addr, value);
}

void MindCenterWidget::updateSlot()
{
    if (m_active) {
        emit send(kEveryField, kAskValue);
        // The two low bits choose one of the four texts: a register value of 6 gives index 2, "24
        // MHz".
        const int frequency = readRegister(BackDoorAccess::kFrequencyRegister) & 0x3;
        if (QLabel* label = frequencyLabel())
            label->setText(QLatin1String(kFrequencies[frequency]));
    }
    refreshCells();
}

QLabel* MindCenterWidget::frequencyLabel() const
{
    QWidget* parent = parentWidget();
    return parent ? parent->findChild<QLabel*>(QStringLiteral("labelFreq")) : nullptr;
}

void MindCenterWidget::FormSetMem(int row, int column)
{
    if (!m_active || m_refreshing || !m_table)
        return;
    // The text of the cell that changed: by the time an editor commits, the table's
    // current cell may already be the next one.
    QTableWidgetItem* item = m_table->item(row, column);
    if (!item)
        return;
    bool ok = false;
    const uint number = item->text().toUInt(&ok, 16);
    // The offset counts from the start of the page: row 2, column 3 is word 19. Text that is not
    // hexadecimal writes nothing.
    if (ok && m_access)
        m_access->writeRam(row * kTableSide + column, static_cast<int>(number & 0xFFFF));
    // Rereading shows what the RAM now holds and also replaces rejected text.
    refreshCell(row, column);
}

void MindCenterWidget::TableStartEdit(int i, int j)
{
    if (!m_table)
        return;
    QTableWidgetItem* item = m_table->item(i, j);
    if (!item)
        return;
    // Only a colour: nothing is written.
    FlagGuard quiet(m_refreshing);
    item->setForeground(Qt::red);
}

void MindCenterWidget::TableJumpToCell(int, int, int, int) {}

void MindCenterWidget::switchBank(int bank)
{
    // The table is not redrawn here; its cells show the new bank at their next refresh.
    if (m_access)
        m_access->switchBank(bank);
}

void MindCenterWidget::SetBank0()
{
    switchBank(0);
}

void MindCenterWidget::SetBank1()
{
    switchBank(1);
}

void MindCenterWidget::SetBank2()
{
    switchBank(2);
}

void MindCenterWidget::SetBank3()
{
    switchBank(3);
}

void MindCenterWidget::SetBank4()
{
    switchBank(4);
}

void MindCenterWidget::FormPageSet()
{
    emit send(kPageAddress, kReportValue);
}

void MindCenterWidget::PageSet(int page)
{
    // Paging wraps within 16 bits: PageUp() from page 0 gives -32, which becomes 0xFFE0.
    m_page = page & 0xFFFF;
    // The cells are read by offsets without a page, so the access object needs the new page before
    // refreshCells() runs.
    if (m_access)
        m_access->setPage(m_page);
    if (m_active && m_table) {
        showPageHeaders();
        refreshCells();
    }
    // Returns the masked page to the page field, also when the page keys caused the change.
    emit update_value16(kPageAddress, m_page);
}

void MindCenterWidget::showPageHeaders()
{
    QStringList rows;
    QStringList columns;
    for (int i = 0; i < kTableSide; ++i) {
        // A row header is the address of the row's first word, and the column headers are the
        // addresses of the first row. Page 0x20 gives rows 0020, 0028 and so on, and columns 0020
        // to 0027.
        rows << header_text(m_page + kTableSide * i);
        columns << header_text(m_page + i);
    }
    m_table->setVerticalHeaderLabels(rows);
    m_table->setHorizontalHeaderLabels(columns);
}

void MindCenterWidget::PageUp()
{
    PageSet(m_page - kPageStep);
}

void MindCenterWidget::PageDown()
{
    PageSet(m_page + kPageStep);
}

void MindCenterWidget::setAddrValue(const QString& addr)
{
    m_addrValue = addr;
}

void MindCenterWidget::refreshCells()
{
    for (int row = 0; row < kTableSide; ++row)
        for (int column = 0; column < kTableSide; ++column)
            refreshCell(row, column);
}

void MindCenterWidget::refreshCell(int row, int column)
{
    if (!m_active || !m_table)
        return;
    QTableWidgetItem* item = m_table->item(row, column);
    if (!item)
        return;
    const int word = (m_access ? m_access->readRam(row * kTableSide + column) : 0) & 0xFFFF;
    // Both setText() and setForeground() raise the table's change signal, so the guard must cover
    // the two calls.
    FlagGuard quiet(m_refreshing);
    item->setText(QStringLiteral("%1").arg(word, 4, 16, QLatin1Char('0')).toUpper());
    // Also takes away the red that TableStartEdit() gave the cell.
    item->setForeground(Qt::blue);
}
