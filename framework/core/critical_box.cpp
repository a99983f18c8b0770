#include "framework/core/critical_box.h"

#include "framework/core/running_script.h"

#include <QGuiApplication>
#include <QMessageBox>

namespace mko::core {

namespace {

void real_critical_box(QWidget* parent, const QString& title, const QString& text)
{
    if (!script_running()) {
        QMessageBox::critical(parent, title, text, QMessageBox::Ok, QMessageBox::NoButton);
        return;
    }
    // A box that waited for its OK would hold the script's waits and timers with it, and
    // nobody may be there to close it: it stays on the screen, and the program goes on.
    auto* box = new QMessageBox(QMessageBox::Critical, title, text, QMessageBox::Ok, parent);
    box->setObjectName(QStringLiteral("critical_box_beside_a_script"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::ApplicationModal);
    box->show();
}

CriticalBoxFunction& current_function()
{
    static CriticalBoxFunction function = real_critical_box;
    return function;
}

} // namespace

void show_critical_box(QWidget* parent, const QString& title, const QString& text)
{
    // A copy: the box may run an event loop in which someone replaces the function.
    const CriticalBoxFunction function = current_function();
    function(parent, title, text);
}

bool critical_box_can_be_answered()
{
    using BoxPointer = void (*)(QWidget*, const QString&, const QString&);
    const BoxPointer* shown = current_function().target<BoxPointer>();
    if (!shown || *shown != real_critical_box)
        return true; // someone stands in for the box
    const QString platform = QGuiApplication::platformName();
    return platform != QLatin1String("offscreen") && platform != QLatin1String("minimal");
}

CriticalBoxFunction set_critical_box_function(CriticalBoxFunction function)
{
    CriticalBoxFunction previous = current_function();
    current_function() = function ? std::move(function) : CriticalBoxFunction(real_critical_box);
    return previous;
}

} // namespace mko::core
