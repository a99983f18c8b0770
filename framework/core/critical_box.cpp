#include "framework/core/critical_box.h"

#include "framework/core/Output.h"
#include "framework/core/running_script.h"
#include "framework/core/unseen_box.h"

#include <QMessageBox>

namespace mko::core {

namespace {

// A box that waits for its OK, where nobody may be there to close it, would hold the program
// for good: beside a running script (its waits and timers), before the script of the run
// starts (the script would never start), and where no screen shows it.
void real_critical_box(QWidget* parent, const QString& title, const QString& text)
{
    const bool seen = !printed_where_unseen(title, text);
    // The script's caller reads the console: a start-up box is there too, beside the
    // script's own lines.
    if (script_ahead())
        Output::console()->print(title + QStringLiteral(": ") + text);
    if (!script_running() && !script_ahead()) {
        if (seen)
            QMessageBox::critical(parent, title, text, QMessageBox::Ok, QMessageBox::NoButton);
        return;
    }
    // It stays on the screen, and the program goes on.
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
    return boxes_are_seen();
}

CriticalBoxFunction set_critical_box_function(CriticalBoxFunction function)
{
    CriticalBoxFunction previous = current_function();
    current_function() = function ? std::move(function) : CriticalBoxFunction(real_critical_box);
    return previous;
}

} // namespace mko::core
