/*
 * One factory for the whole process lives in a function-local static, built on first use. The
 * setter swaps it and hands back the old one; creation forwards to it, or throws while it is
 * empty.
 */
#include "framework/gui/stored_trace_viewers.h"

#include "framework/core/base/text.h"

#include <QCoreApplication>

#include <stdexcept>

namespace {
StoredTraceViewerFactory& factory()
{
    static StoredTraceViewerFactory registered;
    return registered;
}
} // namespace

StoredTraceViewerFactory set_stored_trace_viewer_factory(StoredTraceViewerFactory replacement)
{
    StoredTraceViewerFactory previous = std::move(factory());
    factory() = std::move(replacement);
    return previous;
}

StoredTraceViewer* create_stored_trace_viewer(const QString& file, int mode)
{
    if (!factory())
        throw std::runtime_error(to_std_string(QCoreApplication::translate("MainWindow", "Просмотр трасс недоступен")));
    return factory()(file, mode);
}
