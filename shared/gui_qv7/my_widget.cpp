/*
 * Assembles an inspector window for one device: it builds the form, connects the register fields
 * to the hub, opens the back door and removes the controls the device has no use for. The
 * constructor's order matters, because fields are found by searching the finished widget tree and
 * the device facts can be read only after open(). Polling is set up last, by the hub's init().
 * After that, field and table traffic runs through the hub, and this class only reports the access
 * state and closes the back door.
 */
#include "shared/gui_qv7/my_widget.h"

#include "framework/gui/mdi/mdi_sub_window.h"
#include "shared/gui_qv7/mind_center_widget.h"
#include "shared/gui_qv7/my_delegate.h"
#include "shared/gui_qv7/register_pages.h"
#include "shared/gui_qv7/smarty_line_edit.h"
#include "shared/qv7/adapter_facts.h"
#include "shared/qv7/backdoor_access.h"
#include "ui_mainwnd.h"

#include <QFontMetrics>
#include <QHeaderView>
#include <QLayout>
#include <QShortcut>

namespace {

constexpr int kTableSide = 8;
constexpr int kCellMargin = 10;

void remove_page(QTabWidget* pages, QWidget* page)
{
    const int index = pages->indexOf(page);
    if (index < 0)
        return;
    // removeTab() does not delete the page, so it is hidden explicitly. Its fields live on and
    // stay connected to the hub.
    pages->removeTab(index);
    page->hide();
}

} // namespace

MyWidget::MyWidget(int deviceNumber)
    : MdiChild(QString()),
      m_access(std::make_unique<BackDoorAccess>()),
      m_deviceNumber(deviceNumber),
      m_form(std::make_unique<Ui::MainWindow>())
{
    m_form->setupUi(this);
    // Has to run before the searches below, since findChild() and findChildren() see only widgets
    // that already exist.
    qv7::build_register_pages(this);

    // Field and cell sizes follow the width of four digits (W) and the line height (H).
    QFont font(QStringLiteral("Courier New"), 11);
    font.setStyleHint(QFont::TypeWriter);
    const QFontMetrics metrics(font);
    const int w = 4 * metrics.horizontalAdvance(QLatin1Char('A'));
    const int h = metrics.height();

    // The form must hold a hub under this name, because the pointer is used from here to the
    // destructor.
    m_hub = findChild<MindCenterWidget*>(QStringLiteral("MainMC"));
    m_hub->setAccess(m_access.get());
    wireFields(font, w, h);
    prepareRamTable(font, w, h);

    if (auto* pageField = findChild<SmartyLineEdit16*>(QStringLiteral("SmartyLEditMEMPAGE"))) {
        pageField->setText(QStringLiteral("0000"));
        // "GO!" sends the page field's value besides asking the field to report it.
        connect(m_form->pushButton_go, &QPushButton::clicked, pageField, &SmartyLineEdit16::returnPressedSlot);
    }

    // The page keys move the RAM table while the focus is inside this window; with the
    // window's whole MDI area as context, two open inspectors would block each other and
    // every other window would lose its page keys.
    auto* next = new QShortcut(QKeySequence::MoveToNextPage, this);
    next->setContext(Qt::WidgetWithChildrenShortcut);
    connect(next, &QShortcut::activated, m_hub, &MindCenterWidget::PageDown);
    auto* previous = new QShortcut(QKeySequence::MoveToPreviousPage, this);
    previous->setContext(Qt::WidgetWithChildrenShortcut);
    connect(previous, &QShortcut::activated, m_hub, &MindCenterWidget::PageUp);

    updateGeometry();
    // Room for eight cells and a header each way, plus a margin for the other controls: with w =
    // 36 and h = 17 this is 9 * 46 + 150 = 564 by 9 * 27 + 100 = 343.
    m_form->centralwidget->setFixedSize((kTableSide + 1) * (w + kCellMargin) + 150,
                                        (kTableSide + 1) * (h + kCellMargin) + 100);
    // Ties the window to its layout's size hint, so the user cannot resize it.
    layout()->setSizeConstraint(QLayout::SetFixedSize);
    // The frame was made for the empty window: let it take the window's fixed size.
    if (MdiSubWindow* holder = frame())
        holder->adjustSize();

    m_access->open(deviceNumber);
    // The facts are read through the access object, so this must follow open().
    fitTo(qv7::read_adapter_facts(*m_access, deviceNumber));

    // Must come before init(): with no window to follow, the hub would start polling immediately,
    // even while this one is hidden.
    m_hub->followVisibilityOf(this);
    m_hub->init();
}

MyWidget::~MyWidget()
{
    // The back door closes before the widgets (the hub among them) go.
    m_hub->setAccess(nullptr);
    m_access.reset();
}

int MyWidget::accessHandle() const
{
    return m_access->handle();
}

int MyWidget::libraryError() const
{
    return m_access->libraryError();
}

int MyWidget::systemError() const
{
    return m_access->systemError();
}

void MyWidget::wireFields(const QFont& font, int w, int h)
{
    for (SmartyLineEdit16* field : findChildren<SmartyLineEdit16*>()) {
        field->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        field->setFixedSize(w + kCellMargin, h + kCellMargin);
        field->setFont(font);
        // These four connections make a loop: the field's value goes to the hub, which writes it
        // and broadcasts what it read back. The broadcast reaches all fields of this width and
        // carries the address it belongs to.
        connect(m_hub, &MindCenterWidget::update_value16, field, &SmartyLineEdit16::set_value16);
        connect(field, &SmartyLineEdit16::update_value16, m_hub, &MindCenterWidget::set_value16);
        connect(m_hub, &MindCenterWidget::send, field, &SmartyLineEdit16::recv);
        connect(field, &SmartyLineEdit::send, m_hub, &MindCenterWidget::recv);
    }
    for (SmartyLineEdit32* field : findChildren<SmartyLineEdit32*>()) {
        field->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        // Eight digits need twice the width: with w = 36 a 32-bit field is 82 pixels wide, a
        // 16-bit one 46.
        field->setFixedSize(2 * w + kCellMargin, h + kCellMargin);
        field->setFont(font);
        connect(m_hub, &MindCenterWidget::update_value32, field, &SmartyLineEdit32::set_value32);
        connect(field, &SmartyLineEdit32::update_value32, m_hub, &MindCenterWidget::set_value32);
        connect(m_hub, &MindCenterWidget::send, field, &SmartyLineEdit32::recv);
        connect(field, &SmartyLineEdit::send, m_hub, &MindCenterWidget::recv);
    }
}

void MyWidget::prepareRamTable(const QFont& font, int w, int h)
{
    QTableWidget* table = findChild<QTableWidget*>(QStringLiteral("tableWidget"));
    if (!table)
        return;
    // The table does not take ownership of a delegate, so the table is also made its parent and
    // deletes it.
    table->setItemDelegate(new myDelegate(table));
    // The ninth row and column leave room for the headers. The scroll bars can stay off because
    // the whole grid fits.
    table->setFixedSize((kTableSide + 1) * (w + kCellMargin) + 2, (kTableSide + 1) * (h + kCellMargin) + 2);
    table->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    table->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    for (int i = 0; i < kTableSide; ++i) {
        table->setColumnWidth(i, w + kCellMargin);
        table->setRowHeight(i, h + kCellMargin);
    }
    table->setFont(font);
    for (int row = 0; row < kTableSide; ++row) {
        for (int column = 0; column < kTableSide; ++column) {
            // The hub skips cells without an item, so all 64 must exist before its first refresh.
            // The placeholder is not a hexadecimal number and therefore could not be written to
            // RAM as a value.
            auto* item = new QTableWidgetItem(QStringLiteral("UNDEF"));
            item->setFont(font);
            table->setItem(row, column, item);
        }
    }
}

void MyWidget::fitTo(const qv7::AdapterFacts& facts)
{
    // The result is indexed by the bank constants, which tie each button to its own entry.
    const std::array<bool, qv7::kBankCount> banks = qv7::enabled_banks(facts);
    m_form->pushButtonI->setEnabled(banks[qv7::kBankInt]);
    m_form->pushButtonEA->setEnabled(banks[qv7::kBankExtA]);
    m_form->pushButtonEB->setEnabled(banks[qv7::kBankExtB]);
    m_form->pushButtonMON->setEnabled(banks[qv7::kBankMonitor]);
    m_form->pushButtonGSW->setEnabled(banks[qv7::kBankGsw]);

    m_form->buttonAnother->hide();
    m_form->buttonClose->hide();

    QTabWidget* pages = m_form->tabWidget;
    // This page goes for all devices, whereas the ones below depend on the facts.
    remove_page(pages, m_form->tab_pciconf);
    if (!qv7::shows_bridge_page(facts))
        remove_page(pages, m_form->tab_plx9050);
    if (!qv7::shows_multi_terminal_page(facts))
        remove_page(pages, m_form->tab_mrt);
    if (!qv7::shows_extension_page(facts))
        remove_page(pages, m_form->tab_ergs);

    m_form->labelLogic->setText(qv7::logic_label_text(facts));
    // One arg() call fills the three places in a single pass, so a percent sign inside one text is
    // not taken for a place marker.
    setWindowTitle(QStringLiteral("%1 %2 %3")
                       .arg(qv7::device_descriptor(facts), qv7::type_name_text(facts), tr("ОЗУ и регистры")));
}
