#pragma once
// VISA loaded at run time: the program starts and lists adapters without it, and then
// simply has no instruments.

#include "platform/visa/visa_types.h"

#include <QString>

#include <memory>

class QLibrary;

namespace mko::visa {

// The entry points the program needs; all set, or all null.
struct VisaEntryPoints {
    ViOpenDefaultRMFn viOpenDefaultRM = nullptr;
    ViFindRsrcFn viFindRsrc = nullptr;
    ViFindNextFn viFindNext = nullptr;
    ViOpenFn viOpen = nullptr;
    ViCloseFn viClose = nullptr;
    ViGetAttributeFn viGetAttribute = nullptr;
    // Never called, but a library without them is not the VISA we know how to use.
    ViIn16Fn viIn16 = nullptr;
    ViOut16Fn viOut16 = nullptr;
    ViStatusDescFn viStatusDesc = nullptr;
};

// One VISA library file. A failed load keeps nothing, so it can be tried again.
class VisaLibrary {
public:
    VisaLibrary();
    ~VisaLibrary();
    VisaLibrary(const VisaLibrary&) = delete;
    VisaLibrary& operator=(const VisaLibrary&) = delete;

    // Loads the library (a file name or a path, as QLibrary takes it) and resolves all
    // nine entry points; true when every one resolved. Once true, later calls answer
    // true at once.
    bool load(const QString& library_name);
    bool is_loaded() const { return loaded_; }
    const VisaEntryPoints& api() const { return api_; }

private:
    std::unique_ptr<QLibrary> library_;
    VisaEntryPoints api_;
    bool loaded_ = false;
};

// The library named by the environment variable TAVRIN_VISA_LIB, else "visa".
QString visa_library_name();

// Loads the process's VISA library (visa_library_name()) on first success and keeps it
// until the process ends; a failure is tried again on the next call.
bool load_visa();

// The process's entry points; all null until load_visa() succeeded.
const VisaEntryPoints& visa();

} // namespace mko::visa
