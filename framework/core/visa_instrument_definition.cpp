/*
 * Ties a VXI instrument, given by its mainframe and slot, to a named lock and to an external panel
 * program. The lock lives in the user's runtime folder, so programs of one user look in the same
 * place; the panel is chosen by the instrument's kind and asked to close when the definition is
 * destroyed.
 */
#include "framework/core/visa_instrument_definition.h"

#include "framework/core/runtime_folder.h"

#include <QCoreApplication>
#include <QStringList>

#include <cstdio>

namespace {

QString& panel_folder_setting()
{
    static QString folder;
    return folder;
}

QString panel_folder()
{
    const QString folder = panel_folder_setting();
    return folder.isEmpty() ? QCoreApplication::applicationDirPath() : folder;
}

const QString kFallbackPanel = QStringLiteral("sample_panel");

QString panel_program_of(int kind)
{
    switch (kind) {
    case ikOscilloscope:
        return QStringLiteral("oscilloscope_panel");
    case ikMultimeter:
        return QStringLiteral("multimeter_panel");
    default:
        return kFallbackPanel;
    }
}

} // namespace

std::string instrument_mutex_name(int mainframe, int slot)
{
    char name[256];
    // Mainframe 2, slot 3 gives 35. Names are distinct only for slots 0 to 15: mainframe 0 with
    // slot 16 would equal mainframe 1 with slot 0.
    std::snprintf(name, sizeof name, "MUTEXT_LOCKS_VXI::%d::_INSTRUMENT", mainframe * 16 + slot);
    return name;
}

// The class must declare mutex_name_ before lock_, which reads it.
VISAInstrumentDefinition::VISAInstrumentDefinition(int kind, int mainframe, int slot)
    : kind_(kind)
    , mainframe_(mainframe)
    , slot_(slot)
    , mutex_name_(instrument_mutex_name(mainframe, slot))
    , lock_(mko::core::user_runtime_folder(), QString::fromLatin1(mutex_name_.c_str()))
{
}

VISAInstrumentDefinition::~VISAInstrumentDefinition()
{
    close_panel();
}

bool VISAInstrumentDefinition::is_locked()
{
    return lock_.is_held_elsewhere();
}

bool VISAInstrumentDefinition::panel_running()
{
    return panel_.running();
}

bool VISAInstrumentDefinition::start_panel()
{
    const QStringList arguments{QString::number(mainframe_), QString::number(slot_)};
    const QString program = panel_program_of(kind_);
    if (panel_.start(panel_folder(), program, arguments))
        return true;
    // A kind that already maps to the fallback is not tried a second time.
    return program != kFallbackPanel && panel_.start(panel_folder(), kFallbackPanel, arguments);
}

void VISAInstrumentDefinition::close_panel()
{
    panel_.ask_to_close();
}

QString VISAInstrumentDefinition::set_panel_folder(const QString& folder)
{
    const QString previous = panel_folder_setting();
    // An empty folder brings back the application's own; the returned one lets a caller restore
    // the setting.
    panel_folder_setting() = folder;
    return previous;
}
