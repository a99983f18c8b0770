/*
 * Searches VISA for VXI instruments while the list is being constructed and keeps a definition for
 * those whose manufacturer and model are recognised. A candidate is opened just long enough to
 * read four attributes, from which instrument_kind_of() derives the kind; kind 0 is dropped.
 * Instruments given to add() later join the same vector, so positions follow the order of
 * insertion.
 */
#include "framework/core/instruments_list.h"

#include "platform/visa/visa_library.h"

#include <QtGlobal>

#include <exception>

namespace {

// VISA resource names of VXI instruments.
const char kVxiInstruments[] = "?*VXI[0-9]*::?*INSTR";

// The attribute's 16 bits as VISA reports them; the buffer is wider than any attribute
// a library might write, and a failed read leaves 0.
unsigned read_attribute16(const mko::visa::VisaEntryPoints& visa, ViSession instrument, ViAttr attribute)
{
    quint64 value = 0;
    visa.viGetAttribute(instrument, attribute, &value);
    return static_cast<unsigned>(value & 0xFFFF);
}

} // namespace

int instrument_kind_of(unsigned manufacturer_id, unsigned model_code)
{
    // The bits above the low 12 are masked off before comparing: 0xF1CD and 0x1CD both give 0x1CD.
    const unsigned model = model_code & 0xFFF;
    if (manufacturer_id == 0xE80 && model == 0x1CD)
        return ikOscilloscope;
    if (manufacturer_id == 0xE76 && model == 0x164)
        return ikMultimeter;
    return 0;
}

TInstrumentsList::TInstrumentsList()
{
    try {
        // Were an exception to leave the constructor, the list would not exist at all and the
        // definitions already added would be lost with it.
        discover();
    } catch (const std::exception& error) {
        qWarning("VISA instrument search failed: %s", error.what());
    }
}

TInstrumentsList::~TInstrumentsList()
{
    for (auto& definition : definitions_)
        definition.reset();
}

VISAInstrumentDefinition* TInstrumentsList::get(unsigned position) const
{
    return position < definitions_.size() ? definitions_[position].get() : nullptr;
}

void TInstrumentsList::add(int kind, int mainframe, int slot)
{
    definitions_.push_back(std::make_unique<VISAInstrumentDefinition>(kind, mainframe, slot));
}

void TInstrumentsList::discover()
{
    if (!mko::visa::load_visa())
        return;
    const mko::visa::VisaEntryPoints& visa = mko::visa::visa();

    ViSession resource_manager = 0;
    // VISA reports errors as negative statuses; positive ones are warnings and let the search go
    // on.
    if (visa.viOpenDefaultRM(&resource_manager) < 0)
        return;
    ViFindList find_list = 0;
    ViUInt32 count = 0;
    ViChar name[kViFindBufLen] = {};
    // The search itself delivers the first name, so the loop below opens an instrument before it
    // asks for the next name.
    if (visa.viFindRsrc(resource_manager, kVxiInstruments, &find_list, &count, name) < 0) {
        visa.viClose(resource_manager);
        return;
    }
    for (ViUInt32 index = 0; index < count; ++index) {
        name[kViFindBufLen - 1] = '\0';
        ViSession instrument = 0;
        if (visa.viOpen(resource_manager, name, kViNoLock, 0, &instrument) < 0)
            break;
        const unsigned slot = read_attribute16(visa, instrument, kViAttrSlot);
        const unsigned mainframe = read_attribute16(visa, instrument, kViAttrMainframeLa);
        const unsigned model_code = read_attribute16(visa, instrument, kViAttrModelCode);
        const unsigned manufacturer = read_attribute16(visa, instrument, kViAttrManfId);
        if (const int kind = instrument_kind_of(manufacturer, model_code)) {
            qDebug("VISA: instrument of kind %d at mainframe %u slot %u (%s)", kind, mainframe, slot, name);
            add(kind, static_cast<int>(mainframe), static_cast<int>(slot));
        }
        visa.viClose(instrument);
        // Three matches need two further names: after index 2 the test 3 < 3 fails and the
        // exhausted list is not asked again.
        if (index + 1 < count && visa.viFindNext(find_list, name) < 0)
            break;
    }
    visa.viClose(find_list);
    visa.viClose(resource_manager);
}
