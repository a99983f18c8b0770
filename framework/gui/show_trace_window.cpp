/*
 * Opens one stored file and shows it in one of the form's two views, hiding the other. A trace
 * goes through QFile and FileTrace into tv_; a tester result goes through the registered shower
 * into treeView_, so the shower must be set before such a file is opened. The views only borrow
 * what the window owns, which dictates the order of release in the destructor.
 */
#include "framework/gui/show_trace_window.h"

#include "framework/core/Output.h"
#include "framework/core/base/check.h"
#include "framework/core/base/text.h"
#include "framework/core/temp_trace_files.h"
#include "framework/io/file_errors.h"
#include "framework/io/regular_file.h"
#include "shared/trace/file_trace.h"

#include <QFile>
#include <QFileInfo>
#include <QLayout>

#include <stdexcept>

namespace {
// A function-local static is built on first use, so registering a shower does not depend on the
// order of static initialisation.
ShowTraceWindow::ResultsShower& results_shower()
{
    static ShowTraceWindow::ResultsShower shower;
    return shower;
}

QString mode_name(unsigned short mode)
{
    // The values are compared whole, not as bit flags: 3 throws just as 0 does.
    switch (mode) {
    case 1: return ShowTraceWindow::tr("КШ");
    case 2: return ShowTraceWindow::tr("ОУ");
    case 4: return ShowTraceWindow::tr("Монитора");
    default:
        throw std::runtime_error(
            to_std_string(ShowTraceWindow::tr("Трасса собрана в неизвестном или не поддерживаемом режиме")));
    }
}
} // namespace

ShowTraceWindow::ResultsShower ShowTraceWindow::set_results_shower(ResultsShower shower)
{
    ResultsShower previous = std::move(results_shower());
    results_shower() = std::move(shower);
    return previous;
}

ShowTraceWindow::ShowTraceWindow(const QString& file, unsigned short mode) : StoredTraceViewer(QString())
{
    qDebug("%s: begin", Q_FUNC_INFO);
    setupUi(this);
    qDebug("%s: setup gui done", Q_FUNC_INFO);

    unsigned short m = 0;
    QString name;
    if (mode == kTesterResults) {
        m = kTesterResults;
        name = tr("Тестера");
        // Calling an empty std::function would throw bad_function_call; this check gives the user
        // a readable reason instead.
        if (!results_shower())
            throw std::runtime_error(to_std_string(tr("Просмотр результатов тестера недоступен")));
        tv_->hide();
        results_ = results_shower()(file, treeView_, this);
    } else {
        file_ = std::make_unique<QFile>(file);
        // A pipe would hold the window until some program writes into it.
        switch (mko::io::open_regular_file_for_reading(*file_)) {
        case mko::io::ReadOpen::opened: break;
        case mko::io::ReadOpen::failed: throw mko::utils::QFileError(*file_);
        case mko::io::ReadOpen::not_regular:
            throw std::runtime_error(to_std_string(mko::io::not_regular_file_text(file)));
        }
        // A device window does not remove its last run's file while it is shown here.
        mko::core::hold_trace_file(*file_);
        trace_ = std::make_unique<trace::FileTrace>(*file_, 0);
        // The recorded mode wins: a file recording 4 but opened with 1 is shown as a monitor
        // trace. One recording 0 takes the caller's 1, and 0 on both sides makes mode_name throw.
        m = trace_->mode();
        if (m == 0) // a file of the older version records no mode
            m = mode;
        // A throw here skips the destructor, but the members are still destroyed in reverse order
        // of declaration. file_ must therefore stay declared before trace_, which reads it.
        name = mode_name(m);
        tv_->setTrace(trace_.get());
        treeView_->hide();
        tv_->setMode(TraceView::Mode(m));
        connect(tv_, &TraceView::search, tv_, &TraceView::search_msg);
    }
    lbMode_->setText(tr("Трасса собрана в режиме: %1").arg(name));
    setWindowTitle(tr("Просмотр трассы"));
    qDebug("%s: end", Q_FUNC_INFO);

    connect(pbClose_, &QPushButton::clicked, this, &ShowTraceWindow::on_close);
    connect(cbShowBSW_, &QCheckBox::stateChanged, this, &ShowTraceWindow::on_show_bsw_changed);
    QLayout* windowLayout = layout();
    MKO_CHECK(windowLayout != nullptr);
    windowLayout->setSizeConstraint(QLayout::SetFixedSize);
    fileName_ = QFileInfo(file).fileName();
    // A file cut short (a crash, a kill, a full disk) shows its complete records; the user
    // is told that the end is missing.
    if (trace_ && !trace_->openWarning().isEmpty())
        mko::core::Output::error(trace_->openWarning());
}

ShowTraceWindow::~ShowTraceWindow()
{
    // The form's widgets are deleted only later, by the base class destructor, so the view has to
    // let go of the trace before it is freed.
    tv_->setTrace(nullptr);
    results_.reset();
    trace_.reset(); // before the file it reads
    file_.reset();
}

void ShowTraceWindow::on_close()
{
    emit close_window(this);
}

void ShowTraceWindow::on_show_bsw_changed(int state)
{
    // A partially checked state matches neither branch and leaves the view unchanged.
    if (state == Qt::Unchecked) {
        qDebug("%s: show BSW off", Q_FUNC_INFO);
        tv_->setShowExtendedInfo(false);
    } else if (state == Qt::Checked) {
        qDebug("%s: show BSW on", Q_FUNC_INFO);
        tv_->setShowExtendedInfo(true);
    }
}

StoredTraceViewer* make_show_trace_window(const QString& file, int mode)
{
    // The caller receives a raw pointer and must see to its deletion; if the constructor throws,
    // new releases the memory and the exception passes on.
    return new ShowTraceWindow(file, static_cast<unsigned short>(mode));
}
