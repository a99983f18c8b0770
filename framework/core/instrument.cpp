/*
 * Answers queries about one VXI instrument and drives its front panel through a definition it does
 * not own. The constructor takes a first snapshot of the busy and opened flags, and open() decides
 * on the stored busy flag, so update_state() has to run before it for a fresh answer. With a null
 * definition the numeric queries give 0 and open() fails with a code.
 */
#include "framework/core/instrument.h"

#include "framework/core/base/text.h"
#include "framework/core/visa_instrument_definition.h"

#include <exception>

namespace mko::core {

Instrument::Instrument(VISAInstrumentDefinition* definition)
    : definition_(definition)
{
    update_state();
}

int Instrument::kind() const
{
    return definition_ ? definition_->kind() : 0;
}

int Instrument::mainframe() const
{
    return definition_ ? definition_->mainframe() : 0;
}

int Instrument::slot() const
{
    return definition_ ? definition_->slot() : 0;
}

void Instrument::update_state()
{
    if (!definition_)
        return;
    busy_ = definition_->is_locked();
    opened_ = definition_->panel_running();
}

bool Instrument::open()
{
    if (!definition_) {
        error_ = errNoInstrument;
        return false;
    }
    if (busy_) {
        error_ = errBusy;
        return false;
    }
    // An exception from the start becomes the same code as a plain refusal, so callers need only
    // test the result.
    try {
        // An instrument whose panel did not start is not open: saying so would show it
        // running with nothing on the screen.
        opened_ = definition_->start_panel();
        if (!opened_)
            error_ = errPanelNotStarted;
        return opened_;
    } catch (const std::exception&) {
        error_ = errPanelNotStarted;
        return false;
    }
}

void Instrument::close()
{
    if (definition_)
        definition_->close_panel();
}

std::string Instrument::type_name() const
{
    switch (kind()) {
    // Kind 0 also stands for a null definition, hence a text of its own.
    case 0:
        return cp1251("неизвестный прибор");
    case ikOscilloscope:
        return cp1251("осциллограф");
    case ikMultimeter:
        return cp1251("мультиметр");
    default:
        return cp1251("неизвестное устройство");
    }
}

CoreDeviceId Instrument::dev_id() const
{
    // The last coordinate 0 stays out of the text: mainframe 1, slot 2 gives VXI#1#2.
    return CoreDeviceId::vxi(static_cast<uint32_t>(mainframe()), static_cast<uint32_t>(slot()), 0);
}

} // namespace mko::core
