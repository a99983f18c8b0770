/*
 * Routes each information message through one shared replaceable function, which starts as the
 * real message box.
 */
#include "shared/trace/gui/information_box.h"

#include "framework/core/unseen_box.h"

#include <QMessageBox>

namespace {
void real_box(QWidget* parent, const QString& title, const QString& text)
{
    if (mko::core::printed_where_unseen(title, text))
        return;
    QMessageBox::information(parent, title, text, QMessageBox::Ok);
}

InformationBoxFunction& current()
{
    // Built on first use, so callers during static initialisation find it ready.
    static InformationBoxFunction function = real_box;
    return function;
}
} // namespace

void show_information_box(QWidget* parent, const QString& title, const QString& text)
{
    const InformationBoxFunction function = current(); // the box may replace it meanwhile
    function(parent, title, text);
}

InformationBoxFunction set_information_box_function(InformationBoxFunction function)
{
    InformationBoxFunction previous = current();
    // An empty std::function would throw when called, so the real box takes its place.
    current() = function ? std::move(function) : InformationBoxFunction(real_box);
    return previous;
}
