/*
 * Holds the one exit status of the run and, at each request, stops the Qt event loop and then
 * signals the listeners.
 */
#include "framework/core/program_end.h"

#include <QCoreApplication>

namespace mko::core {

ProgramEnd& ProgramEnd::instance()
{
    static ProgramEnd end;
    return end;
}

void ProgramEnd::request(int status)
{
    // After request(2), request(5) still exits with 2.
    if (!requested_) {
        requested_ = true;
        status_ = status;
        qDebug("ProgramEnd: the program ends with status %d", status);
    }
    QCoreApplication::exit(status_);
    emit endRequested();
}

void ProgramEnd::reset()
{
    requested_ = false;
    status_ = 0;
}

} // namespace mko::core
