/*
 * Loads the VISA library at run time and hands out its functions as typed pointers. load_visa()
 * picks the name and lets the one process-wide VisaLibrary load and resolve it; visa() then gives
 * access to the resulting table. Call through visa() only after load_visa() has returned true,
 * because the pointers are null until then.
 */
#include "platform/visa/visa_library.h"

#include <QLibrary>

namespace mko::visa {

namespace {

template <typename Function>
bool resolve(QLibrary& library, const char* name, Function& target)
{
    target = reinterpret_cast<Function>(library.resolve(name));
    return target != nullptr;
}

} // namespace

VisaLibrary::VisaLibrary() = default;
VisaLibrary::~VisaLibrary() = default; // the library stays mapped: QLibrary does not unload by itself

bool VisaLibrary::load(const QString& library_name)
{
    if (loaded_)
        return true;
    auto library = std::make_unique<QLibrary>(library_name);
    VisaEntryPoints api;
    // The chain stops at the first missing symbol. A partly filled table stays in the local `api`
    // and never reaches `api_`.
    const bool complete = library->load()
        && resolve(*library, "viOpenDefaultRM", api.viOpenDefaultRM)
        && resolve(*library, "viFindRsrc", api.viFindRsrc)
        && resolve(*library, "viFindNext", api.viFindNext)
        && resolve(*library, "viOpen", api.viOpen)
        && resolve(*library, "viClose", api.viClose)
        && resolve(*library, "viGetAttribute", api.viGetAttribute)
        && resolve(*library, "viIn16", api.viIn16)
        && resolve(*library, "viOut16", api.viOut16)
        && resolve(*library, "viStatusDesc", api.viStatusDesc);
    if (!complete) {
        // Destroying a QLibrary does not unload it, so a rejected library has to be released by
        // hand.
        if (library->isLoaded())
            library->unload();
        return false;
    }
    library_ = std::move(library);
    api_ = api;
    loaded_ = true;
    return true;
}

QString visa_library_name()
{
    const QString name = qEnvironmentVariable("TAVRIN_VISA_LIB");
    return name.isEmpty() ? QStringLiteral("visa") : name;
}

namespace {
VisaLibrary& process_library()
{
    static VisaLibrary library;
    return library;
}
} // namespace

bool load_visa()
{
    return process_library().load(visa_library_name());
}

const VisaEntryPoints& visa()
{
    return process_library().api();
}

} // namespace mko::visa
