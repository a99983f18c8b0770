#pragma once
// Slots, event handlers and timers let no exception out: the error's text goes to the
// user through Output::error, as everywhere in the program.

#include "framework/core/Output.h"
#include "framework/core/base/text.h"

#include <exception>

template <typename Body>
void report_exceptions(Body&& body)
{
    try {
        body();
    } catch (const std::exception& error) {
        mko::core::Output::error(to_qstring(error.what()));
    }
}
