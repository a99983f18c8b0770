// Draws the stored-trace viewer over the fixture trace (a selected message; then 86
// characters with the extended information) and the search dialog into PNG files:
//   trace_pictures out   (under xvfb-run; writes out-viewer.png, out-wide.png, out-search.png)

#include "framework/gui/main/startup_registration.h"
#include "framework/gui/show_trace_window.h"
#include "shared/trace/gui/search_msg_dlg.h"
#include "shared/trace/gui/trace_view.h"
#include "tests/shared/trace/gui/fake_trace_window.h"
#include "tests/shared/trace/render/fixture_trace.h"
#include "tests/support/test_environment.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QTimer>

int main(int argc, char** argv)
{
    fixture::isolate_environment();
    run_startup_registrations();
    QApplication app(argc, argv);
    const QString stem = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("trace");
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("run.mttrc"));
    auto trace = fixture::fixture_trace(4);
    fixture::write_trace_file(file, *trace);

    ShowTraceWindow viewer(file, 1);
    viewer.show();
    TraceView* view = viewer.form().tv_;
    view->setSelected(1);
    SearchMsgDlg search;
    search.show();
    QTimer::singleShot(500, [&] {
        viewer.grab().save(stem + QStringLiteral("-viewer.png"));
        search.grab().save(stem + QStringLiteral("-search.png"));
        view->setLineLen(86);
        viewer.form().cbShowBSW_->setChecked(true);
        view->scrollToMessage(11);
        view->setSelected(12);
        QTimer::singleShot(400, [&] {
            viewer.grab().save(stem + QStringLiteral("-wide.png"));
            app.quit();
        });
    });
    return app.exec();
}
