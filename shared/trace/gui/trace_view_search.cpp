// The trace search of the trace view: the dialog and one search step per press.

#include "shared/trace/gui/trace_view.h"

#include "framework/core/base/text.h"
#include "framework/core/critical_box.h"
#include "shared/gui/dialog_runner.h"
#include "shared/trace/gui/information_box.h"
#include "shared/trace/gui/search_msg_dlg.h"
#include "shared/trace/search_criteria.h"
#include "shared/trace/trace.h"

#include <exception>

void TraceView::search_msg()
{
    qDebug("%s: begin", Q_FUNC_INFO);
    SearchMsgDlg dialog(this);
    // A terminal judges results by the error bits alone: without them there is nothing to judge.
    if (mode_ == RTMode && !extended_)
        dialog.hideResult();
    // Each opening of the dialog searches from the first message again, wherever the last search
    // stopped.
    lastFound_ = -1;
    connect(&dialog, &SearchMsgDlg::findNext, this, &TraceView::find_next_msg);
    run_dialog(dialog);
}

void TraceView::find_next_msg(bool maskWasChanged)
{
    if (maskWasChanged)
        lastFound_ = -1;
    // The criteria are read from the dialog that sent the signal, so this slot works only through
    // the connection made in search_msg.
    auto* dialog = qobject_cast<SearchMsgDlg*>(sender());
    if (!dialog) {
        qWarning("%s: something wrong: searchMsgDlg == NULL", Q_FUNC_INFO);
        return;
    }
    trace::SearchMsgParams params = dialog->params();
    params.useExtended = extended_;
    qDebug("%s: begin, rt %d", Q_FUNC_INFO, params.rt);
    if (trace_->size() == 0) {
        mko::core::show_critical_box(this, tr("Ошибка"), tr("Трасса не содержит ни одного сообщения!"));
        return;
    }
    const std::unique_ptr<trace::SearchCriteria> criterion = trace::make_criteria(uint16_t(mode_), params);
    int found = -1;
    try {
        // The search goes on behind the last hit: after message 7 it starts at 8. A mouse click
        // changes selected_ but not this starting point.
        found = trace_->findMessage(lastFound_ == -1 ? 0u : unsigned(lastFound_ + 1), *criterion);
    } catch (const std::exception& e) {
        // lastFound_ stays as it was, so the next press tries again from the same message.
        mko::core::show_critical_box(this, tr("Ошибка"), to_qstring(e.what()));
        return;
    }
    if (found == -1) {
        show_information_box(this, tr("Информация"),
                             lastFound_ == -1 ? tr("Сообщений удволетворяющих данному критерию не найдено")
                                              : tr("Больше сообщений удволетворяющих данному критерию не найдено"));
        // The next press begins at the first message again, so the search wraps round after this
        // notice.
        lastFound_ = -1;
        return;
    }
    setSelected(unsigned(found));
    // Also stops follow mode, which would otherwise move the view off the hit.
    scrollToMessage(found);
    lastFound_ = found;
}
