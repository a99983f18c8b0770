/*
 * Shows an address mask in three button tables and writes the user's clicks back into it.
 * Selecting a terminal makes it current, and the two subaddress tables then show and edit that
 * terminal's flags. Each edit obtains the model through editable(), changes it, recolours the
 * affected terminals and emits dataChanged. Until the first edit, a panel without a model of its
 * own reads the shared default one.
 */
#include "shared/gui/rt_select_addr.h"

#include <QIcon>

#include <algorithm>

RtSelectAddr::RtSelectAddr(QWidget* parent) : QWidget(parent)
{
    setupUi(this);
    connect(rtAddrTbl_, &SelNumTable::selected, this, &RtSelectAddr::rt_selected);
    // The overload has to be named because SelNumTable also has slots called clicked.
    connect(rtAddrTbl_, QOverload<int, bool>::of(&SelNumTable::clicked), this, &RtSelectAddr::rt_clicked);
    connect(subAddrInTbl_, QOverload<int, bool>::of(&SelNumTable::clicked), this, &RtSelectAddr::sub_in_clicked);
    connect(subAddrOutTbl_, QOverload<int, bool>::of(&SelNumTable::clicked), this, &RtSelectAddr::sub_out_clicked);

    rtAllOn->setIcon(QIcon(QStringLiteral(":/icons/mt_filter_green.png")));
    rtAllOff->setIcon(QIcon(QStringLiteral(":/icons/mt_filter_grayed.png")));
    saInAllOn->setIcon(QIcon(QStringLiteral(":/icons/mt_filter_lgray.png")));
    saInAllOff->setIcon(QIcon(QStringLiteral(":/icons/mt_filter_grayed2.png")));
    saOutAllOn->setIcon(QIcon(QStringLiteral(":/icons/mt_filter_lgray.png")));
    saOutAllOff->setIcon(QIcon(QStringLiteral(":/icons/mt_filter_grayed2.png")));
    connect(rtAllOn, &QPushButton::clicked, this, &RtSelectAddr::rtAllOnClicked);
    connect(rtAllOff, &QPushButton::clicked, this, &RtSelectAddr::rtAllOffClicked);
    connect(saInAllOn, &QPushButton::clicked, this, &RtSelectAddr::saInAllOnClicked);
    connect(saInAllOff, &QPushButton::clicked, this, &RtSelectAddr::saInAllOffClicked);
    connect(saOutAllOn, &QPushButton::clicked, this, &RtSelectAddr::saOutAllOnClicked);
    connect(saOutAllOff, &QPushButton::clicked, this, &RtSelectAddr::saOutAllOffClicked);

    rtAddrTbl_->setButtonFocus(0);
    // Gives model_ a valid target before any click can arrive; it needs the tables made by
    // setupUi.
    setModel(nullptr);
}

RtSelectAddr::~RtSelectAddr() = default;

const mt::AddrMaskModel& RtSelectAddr::defaultModel()
{
    static const mt::AddrMaskModel model;
    return model;
}

void RtSelectAddr::setModel(mt::AddrMaskModel* model)
{
    // Drops the edits made in a private copy; a pointer that model() returned for that copy is no
    // longer valid.
    ownCopy_.reset();
    // Only read while bound: editable() copies it before the first write.
    model_ = model ? model : const_cast<mt::AddrMaskModel*>(&defaultModel());
    rtAddrTbl_->setButtonFocus(0);
    // Setting the states from code emits no clicked signal, so binding a model doesn't look like a
    // user's edit.
    rtAddrTbl_->setCheckedStates(model_->rt_addrs_);
    showTerminal(0);
    for (int rt = 0; rt < mt::AddrMaskModel::kCount; ++rt)
        updateRtColor(rt);
}

// Compares addresses: only the shared default is replaced by a copy, while a caller's model is
// written directly. After the first edit of the default, model() therefore returns a different
// pointer.
mt::AddrMaskModel& RtSelectAddr::editable()
{
    if (model_ == &defaultModel()) {
        ownCopy_ = std::make_unique<mt::AddrMaskModel>(defaultModel());
        model_ = ownCopy_.get();
    }
    return *model_;
}

// currentRt_ also decides where later subaddress clicks are written. The title pads the number to
// two digits: 5 becomes 05.
void RtSelectAddr::showTerminal(int rt)
{
    currentRt_ = rt;
    boxSubAdress_->setTitle(tr("Подадреса для ОУ %1").arg(rt, 2, 10, QLatin1Char('0')));
    subAddrInTbl_->setCheckedStates(model_->sub_addrs_[rt].in_);
    subAddrOutTbl_->setCheckedStates(model_->sub_addrs_[rt].out_);
}

// Gray stands both for a terminal that is off and for one that is on with no subaddress enabled,
// so the colour alone doesn't tell them apart.
void RtSelectAddr::updateRtColor(int rt)
{
    QColor colour = Qt::gray;
    if (model_->rt_addrs_[rt]) {
        switch (model_->sub_addrs_[rt].coverage()) {
        case mt::RtAddrState::AllOn:
            colour = Qt::green;
            break;
        case mt::RtAddrState::SomeOn:
            colour = Qt::yellow;
            break;
        case mt::RtAddrState::NoneOn:
            colour = Qt::gray;
            break;
        }
    }
    rtAddrTbl_->setButtonColor(rt, colour);
}

void RtSelectAddr::rt_selected(int rt)
{
    showTerminal(rt);
}

// The table emits selected before clicked, so this terminal is already the current one when its
// flag is written.
void RtSelectAddr::rt_clicked(int rt, bool on)
{
    editable().rt_addrs_[rt] = on;
    updateRtColor(rt);
    emit dataChanged();
}

void RtSelectAddr::sub_in_clicked(int sa, bool on)
{
    editable().sub_addrs_[currentRt_].in_[sa] = on;
    updateRtColor(currentRt_);
    emit dataChanged();
}

void RtSelectAddr::sub_out_clicked(int sa, bool on)
{
    editable().sub_addrs_[currentRt_].out_[sa] = on;
    updateRtColor(currentRt_);
    emit dataChanged();
}

// Changes only the terminal flags. The subaddress masks are kept, so a terminal switched on again
// can come back yellow or gray. One dataChanged covers the whole loop.
void RtSelectAddr::setAllRt(bool on)
{
    mt::AddrMaskModel& model = editable();
    for (int rt = 0; rt < mt::AddrMaskModel::kCount; ++rt) {
        model.rt_addrs_[rt] = on;
        updateRtColor(rt);
    }
    rtAddrTbl_->setCheckedStates(model.rt_addrs_);
    emit dataChanged();
}

void RtSelectAddr::setAllSub(bool transmit, bool on)
{
    // The reference is taken from editable(), not from model_, because the first edit may move the
    // panel to a new copy.
    mt::RtAddrState& state = editable().sub_addrs_[currentRt_];
    bool* flags = transmit ? state.out_ : state.in_;
    std::fill(flags, flags + mt::RtAddrState::kCount, on);
    (transmit ? subAddrOutTbl_ : subAddrInTbl_)->setCheckedStates(flags);
    updateRtColor(currentRt_);
    emit dataChanged();
}

void RtSelectAddr::rtAllOnClicked() { setAllRt(true); }
void RtSelectAddr::rtAllOffClicked() { setAllRt(false); }
// The first argument chooses the direction: false for the receive flags, true for the transmit
// flags.
void RtSelectAddr::saInAllOnClicked() { setAllSub(false, true); }
void RtSelectAddr::saInAllOffClicked() { setAllSub(false, false); }
void RtSelectAddr::saOutAllOnClicked() { setAllSub(true, true); }
void RtSelectAddr::saOutAllOffClicked() { setAllSub(true, false); }
