#include "shared/trace/gui/trace_control.h"

#include "framework/core/MKOApplication.h"
#include "framework/core/Output.h"
#include "framework/core/base/check.h"
#include "framework/core/base/file_error_text.h"
#include "framework/core/base/text.h"
#include "framework/core/critical_box.h"
#include "framework/core/device_window.h"
#include "framework/core/icontrolled_win.h"
#include "framework/core/settings_group.h"
#include "framework/core/temp_trace_files.h"
#include "framework/core/trace_export_mark.h"
#include "framework/io/regular_file.h"
#include "shared/gui/file_dialogs.h"
#include "shared/trace/device.h"
#include "shared/trace/file_trace.h"
#include "shared/trace/gui/export_progress.h"
#include "shared/trace/gui/replacing_file.h"
#include "shared/trace/gui/trace_view.h"
#include "shared/trace/stack_trace.h"
#include "shared/trace/trace_text_export.h"
#include "shared/trace/trace_watcher.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QScopedValueRollback>
#include <QTemporaryFile>
#include <QWidget>

#include <algorithm>
#include <exception>
#include <stdexcept>

namespace {

const int kStatPeriodMs = 500;
const int kScriptLineLen = 46;

// The program's temporary folder (the setting, or --tempdir) for every device, also for a
// script's device without window; the system's only without a program around.
QString temp_dir(trace::IControlledWin* gui)
{
    if (SettingsGroup* settings = gui ? gui->dirSettings() : nullptr)
        return settings->temp_files_dir();
    if (mko::core::MKOApplication* application = mko::core::MKOApplication::instance())
        return SettingsGroup(QString(), *application->settings()).temp_files_dir();
    return QDir::tempPath();
}

// The suffix the export's filter stands for.
QString suffix_of_filter(const QString& filter)
{
    for (const char* suffix : {"bctrc", "rttrc", "mttrc", "txt"})
        if (filter.contains(QLatin1String(suffix)))
            return QLatin1String(suffix);
    return QString();
}

void report(const std::exception& e)
{
    mko::core::Output::error(to_qstring(e.what()));
}

} // namespace

TraceNotPrepared::TraceNotPrepared()
    : std::runtime_error(cp1251("Внутренняя ошибка: отказ инициализации сборщика трассы"))
{
}

TraceControl::TraceControl(uint16_t mode, trace::IControlledWin* gui) : gui_(gui), mode_(mode)
{
    connect(&statTimer_, &QTimer::timeout, this, &TraceControl::updateStatTimeout);
}

TraceControl::~TraceControl()
{
    // The temporary file of the last whole-trace run stays on disk with its name in the
    // configuration (it is made without auto-removal): the device's next window shows it again.
    statTimer_.stop();
    watcher_.reset(); // stops its thread before the trace goes
    trace_.reset();
    file_.reset();
}

void TraceControl::set_gui(trace::IControlledWin* gui)
{
    MKO_CHECK(gui_ == nullptr && "gui_ == NULL");
    gui_ = gui;
    connectSearch();
}

void TraceControl::setFileNameStore(std::function<QString()> get, std::function<void(const QString&)> set)
{
    getFileName_ = std::move(get);
    setFileName_ = std::move(set);
}

QString TraceControl::storedFileName() const
{
    if (gui_)
        return gui_->traceFileName();
    return getFileName_ ? getFileName_() : QString();
}

void TraceControl::storeFileName(const QString& name)
{
    if (gui_)
        gui_->setTraceFileName(name);
    else if (setFileName_)
        setFileName_(name);
}

bool TraceControl::holdsFile(const QString& name) const
{
    if (!file_ || name.isEmpty())
        return false;
    const QFileInfo held(file_->fileName());
    const QFileInfo asked(name);
    if (held.absoluteFilePath() == asked.absoluteFilePath())
        return true;
    const QString canonical = held.canonicalFilePath();
    return !canonical.isEmpty() && canonical == asked.canonicalFilePath();
}

QString TraceControl::traceFileFilter(uint16_t mode)
{
    switch (mode) {
    case 1: return QStringLiteral("*.bctrc");
    case 2: return QStringLiteral("*.rttrc");
    case 4: return QStringLiteral("*.mttrc");
    default: return QString();
    }
}

int TraceControl::traceSize() const
{
    return trace_ ? int(trace_->size()) : 0;
}

bool TraceControl::incomplete() const
{
    if (auto* collector = dynamic_cast<trace::TraceCollector*>(watcher_.get()))
        return collector->incomplete();
    return incomplete_;
}

// ---- keys

void TraceControl::attachTo(QWidget* widget)
{
    struct Key {
        QKeySequence shortcut;
        int code; // 0: the search
    };
    const Key keys[] = {
        {QKeySequence(Qt::Key_Up), 2},
        {QKeySequence(Qt::Key_Down), 1},
        {QKeySequence(Qt::Key_PageUp), 4},
        {QKeySequence(Qt::Key_PageDown), 3},
        {QKeySequence(Qt::CTRL | Qt::Key_PageUp), 5},
        {QKeySequence(Qt::CTRL | Qt::Key_PageDown), 6},
        {QKeySequence(Qt::CTRL | Qt::Key_F), 0},
    };
    for (const Key& key : keys) {
        auto* action = new QAction(QString(), widget);
        action->setShortcut(key.shortcut);
        // Several device windows share the main window: each answers only its own keys.
        action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        widget->addAction(action);
        if (key.code == 0) {
            connect(action, &QAction::triggered, this, &TraceControl::search_msg);
            searchAction_ = action;
        } else {
            connect(action, &QAction::triggered, this, &TraceControl::resendToScrollBar);
            actTable_.insert(action, key.code);
        }
    }
    connectSearch();
    syncWithTracFileNameVal();
}

void TraceControl::connectSearch()
{
    if (gui_ && searchAction_ && gui_->traceView())
        connect(gui_->traceView(), &TraceView::search, searchAction_, &QAction::trigger, Qt::UniqueConnection);
}

void TraceControl::resendToScrollBar()
{
    QObject* s = sender();
    MKO_CHECK(s != nullptr && "s != NULL");
    auto* act = qobject_cast<QAction*>(s);
    MKO_CHECK(act != nullptr && "act != NULL");
    const auto it = actTable_.constFind(act);
    MKO_CHECK(it != actTable_.constEnd() && "it != actTable_.end()");
    MKO_CHECK(gui_ != nullptr && "gui_ != NULL");
    TraceView* tv = gui_->traceView();
    MKO_CHECK(tv != nullptr && "tv != NULL");
    tv->triggerAction(it.value());
}

void TraceControl::search_msg()
{
    qDebug("%s: begin", Q_FUNC_INFO);
    MKO_CHECK(gui_ != nullptr && "gui_ != NULL");
    if (watcher_) {
        mko::core::show_critical_box(gui_->widget(), tr("Ошибка"), tr("Поиск невозможен при запущенном устройстве!"));
        return;
    }
    gui_->traceView()->search_msg();
}

void TraceControl::chooseDirForTempFiles()
{
    qDebug("%s: begin", Q_FUNC_INFO);
    MKO_CHECK(gui_ != nullptr && "gui_ != NULL");
    SettingsGroup* settings = gui_->dirSettings();
    const QString dir = fileDialogGetExistingDirectory(gui_->widget(), tr("Выберите каталог для временных файлов"),
                                                       settings->temp_files_dir(),
                                                       QFileDialog::ShowDirsOnly | QFileDialog::DontResolveSymlinks);
    if (dir.isEmpty())
        return;
    const QString chosen = QFileInfo(dir).absoluteFilePath();
    // The trace files made there are named in configurations, which keep names in Windows-1251.
    if (!cp1251_holds(chosen)) {
        mko::core::Output::error(cp1251_refusal(chosen));
        return;
    }
    settings->set_temp_files_dir(chosen);
}

// ---- runs

void TraceControl::replaceFile(std::unique_ptr<QFile> file, bool ownTemporary)
{
    // This device's temporary file of an earlier run is not needed any more once it is
    // replaced; another program (or window) that shows it keeps it, and so does a
    // configuration file that came to name it meanwhile.
    const QString previous = file_ && fileIsOwnTemporary_ ? file_->fileName() : QString();
    file_ = std::move(file); // closed here, which gives up this window's hold on it
    fileIsOwnTemporary_ = ownTemporary;
    if (file_)
        mko::core::hold_trace_file(*file_);
    if (previous.isEmpty() || holdsFile(previous))
        return;
    if (owner_.isEmpty())
        mko::core::remove_temporary_trace_file(previous);
    else // removed only when the note still says this device wrote it and no other configuration names it
        mko::core::remove_own_trace_file(previous, owner_, configKey_ ? configKey_() : std::string());
}

std::unique_ptr<QTemporaryFile> TraceControl::createTemporaryFile(const QString& dir)
{
    auto temp = std::make_unique<QTemporaryFile>(dir + QDir::separator() + QStringLiteral("mkotrace"));
    // Removed by this control when a later run or load replaces it, never when the
    // control goes: the configuration names it for the device's next window.
    temp->setAutoRemove(false);
    // Unbuffered: the trace buffers its records itself, and bytes a full disk refused
    // must not stay behind in the file object, where every later read would first try
    // to write them again and fail.
    if (!static_cast<QFile&>(*temp).open(QIODevice::ReadWrite | QIODevice::Unbuffered)) {
        // The file never got a name: the file system's reason is what there is to tell.
        const QString reason = temp->errorString();
        mko::core::Output::error(tr("Не могу создать временный файл в %1: %2")
                                     .arg(QDir::toNativeSeparators(dir),
                                          reason.isEmpty() ? file_error_text(temp->error(), dir) : reason));
        return nullptr;
    }
    return temp;
}

bool TraceControl::prepare(int handle, int stack, DeviceCash* cash, bool wholeTrace)
{
    // The configuration keeps the temporary file's name in Windows-1251: a folder that code
    // page cannot name would be stored as another, which no later window finds.
    // The export still reads the trace a run would replace.
    if (refuseWhileExporting(tr("Устройство не запущено")))
        return false;
    controllerPassesRun_ = 0;
    const QString dir = wholeTrace ? temp_dir(gui_) : QString();
    if (wholeTrace && !cp1251_holds(dir)) {
        mko::core::Output::error(tr("Не могу создать временный файл в %1: %2")
                                     .arg(QDir::toNativeSeparators(dir), cp1251_refusal(dir)));
        return false;
    }
    // A run that was not stopped must not go on writing the trace replaced here.
    watcher_.reset();

    // The new run's file, device and trace come first. Until all of them exist nothing of
    // the last run is given up: the window goes on showing its trace, the configuration
    // naming it and its file staying on disk.
    std::unique_ptr<QTemporaryFile> temp;
    if (wholeTrace && !(temp = createTemporaryFile(dir)))
        return false;
    std::unique_ptr<trace::Device> device;
    std::unique_ptr<trace::Trace> trace;
    try {
        device.reset(trace::createDevice(mode_, handle, stack, cash));
        if (temp)
            trace = std::make_unique<trace::FileTrace>(*temp, mode_);
        else
            trace = std::make_unique<trace::StackTrace>(*device, mode_);
    } catch (const std::exception& e) {
        if (temp)
            temp->remove(); // nothing of the run that did not start stays behind
        report(e);
        return false;
    }

    if (gui_)
        gui_->setTrace(nullptr);
    incomplete_ = false;
    trace_ = std::move(trace); // the last run's trace goes before its file
    const QString name = temp ? temp->fileName() : QString();
    if (temp)
        mko::core::note_trace_file_written(name, owner_);
    // The temporary file of a previous whole-trace run is not needed any more.
    replaceFile(std::move(temp), !name.isEmpty());
    storeFileName(name);
    StatCollectorHolder* holder = gui_ ? gui_->statCollectorHolder() : nullptr;
    if (wholeTrace)
        watcher_ = std::make_unique<trace::TraceCollector>(static_cast<trace::FileTrace*>(trace_.get()),
                                                           device.release(), holder);
    else
        watcher_ = std::make_unique<trace::UpdateStackTrace>(static_cast<trace::StackTrace*>(trace_.get()),
                                                             device.release(), holder);
    // Told in the GUI thread through the program's usual path: a message box, or the log
    // and the console in a script run, where nothing may wait for a click.
    connect(watcher_.get(), &MTTraceWatcher::error, this, &TraceControl::watcherError, Qt::QueuedConnection);
    if (gui_) {
        MKO_CHECK(trace_->mode() == gui_->traceView()->mode() && "trace_->mode() == gui_->traceView()->mode()");
        gui_->setTrace(trace_.get());
    }
    // Running before the device does, the thread polls as soon as start() wakes it.
    watcher_->startBeforeTheDevice(QThread::TimeCriticalPriority);
    return true;
}

void TraceControl::start()
{
    MKO_CHECK(watcher_ != nullptr && "watcher_ != NULL");
    // The clocks start and the first look at the adapter is taken here, as the device starts,
    // not when the thread first polls: a loaded machine may run it late.
    watcher_->startAfterTheDevice(QThread::TimeCriticalPriority);
    runClock_.start();
    statTimer_.start(kStatPeriodMs);
}

void TraceControl::runDeviceStart(const std::function<void()>& startCommand)
{
    if (watcher_)
        watcher_->runDeviceStart(startCommand);
    else
        startCommand();
}

void TraceControl::abandon()
{
    // The thread never polled: nothing of a run to tell or to count.
    watcher_.reset(); // wakes the thread and waits for its end
}

void TraceControl::stop()
{
    uint64_t losses = 0;
    uint64_t missedPasses = 0;
    bool missedMayBeMore = false;
    if (watcher_) {
        watcher_->stop(); // waits for its thread
        if (auto* collector = dynamic_cast<trace::TraceCollector*>(watcher_.get()))
            incomplete_ = collector->incomplete();
        losses = watcher_->lossCount();
        missedPasses = watcher_->missedPassCount();
        lastRunControllerPasses_ = watcher_->controllerPassesFound();
        lastRunControllerPassesMayBeMore_ = watcher_->controllerPassesMayBeMore();
        lastRunControllerEndUntold_ = watcher_->controllerEndUntold();
        missedMayBeMore = lastRunControllerPassesMayBeMore_;
        const uint64_t keptWhole = watcher_->controllerPassesKeptWhole();
        if (missedMayBeMore && controllerPassesRun_ > keptWhole)
            missedPasses = std::max(missedPasses, controllerPassesRun_ - keptWhole);
        watcher_.reset();
    }
    statTimer_.stop();
    if (gui_)
        gui_->updateTraceStat(traceSize(), runClock_.isValid() ? int(runClock_.elapsed()) : 0);
    // The user learns of a loss here, once a run. The trace view and its text show no mark
    // of it: all they show at such a place is a longer interval before the next message,
    // and the text says so rather than promise a mark. A bus controller's frame is its
    // stack: what it loses is passes of the frame read too late.
    // With a controller, a terminal and a monitor running, the report names whose trace to distrust.
    const QString recording = owner_.isEmpty() ? tr("за время записи трассы")
                                               : tr("за время записи трассы устройства %1").arg(owner_);
    if (mode_ == trace::kBcMode) {
        if (missedPasses > 0)
            mko::core::Output::error(tr("Число проходов кадра, пропущенных %1: %2. "
                                        "Не прочитанные сообщения этих проходов потеряны; в трассе место каждой "
                                        "потери видно только по увеличенному значению ИНТЕРВАЛ следующего сообщения.")
                                         .arg(recording, missedMayBeMore ? tr("не менее %1").arg(missedPasses)
                                                                         : QString::number(missedPasses)));
    } else if (losses > 0) {
        mko::core::Output::error(tr("Число переполнений стека адаптера %1: %2. "
                                    "Сообщения, пришедшие при переполнении, потеряны; в трассе место каждой "
                                    "потери видно только по увеличенному значению ИНТЕРВАЛ следующего сообщения.")
                                     .arg(recording, QString::number(losses)));
    }
}

uint64_t TraceControl::controllerPassesFound() const
{
    return watcher_ ? watcher_->controllerPassesFound() : lastRunControllerPasses_;
}

bool TraceControl::controllerPassesMayBeMore() const
{
    return watcher_ ? watcher_->controllerPassesMayBeMore() : lastRunControllerPassesMayBeMore_;
}

bool TraceControl::controllerEndUntold() const
{
    return watcher_ ? watcher_->controllerEndUntold() : lastRunControllerEndUntold_;
}

void TraceControl::watcherError(const QString& text)
{
    mko::core::Output::error(text);
    if (incomplete())
        emit recordingFailed(text);
}

void TraceControl::updateStatTimeout()
{
    if (gui_)
        gui_->updateTraceStat(traceSize(), runClock_.isValid() ? int(runClock_.elapsed()) : 0);
}

// ---- export

bool TraceControl::refuseSourceAsTarget(const QString& name, bool toCaller)
{
    if (!file_)
        return false;
    const QString target = QFileInfo(name).canonicalFilePath();
    if (target.isEmpty() || target != QFileInfo(file_->fileName()).canonicalFilePath())
        return false;
    const QString text =
        tr("Трасса читается из файла %1: сохранить её в этот же файл нельзя").arg(QDir::toNativeSeparators(name));
    if (toCaller)
        throw std::runtime_error(to_std_string(text));
    mko::core::Output::error(text);
    return true;
}

bool TraceControl::refuseWhileExporting(const QString& notDone, bool toCaller)
{
    if (!exporting_)
        return false;
    const QString text = notDone + QLatin1Char('\n')
        + tr("Причина: %1").arg(mko::core::trace_export_reason(QStringList()));
    if (toCaller)
        throw std::runtime_error(to_std_string(text));
    mko::core::Output::error(text);
    return true;
}

void TraceControl::Export()
{
    MKO_CHECK(gui_ != nullptr && "gui_ != NULL");
    if (refuseWhileExporting(tr("Трасса не сохранена")))
        return;
    if (traceSize() == 0) {
        mko::core::Output::error(tr("Трасса не содержит сообщений"));
        return;
    }
    SettingsGroup* settings = gui_->dirSettings();
    QString filter;
    QString name = fileDialogGetSaveFileName(gui_->widget(), tr("Сохранить трассу. Выберите имя файла"),
                                             settings->dir_for_export_trace(),
                                             tr("Файл с трассой (%1);;Текстовой файл (*.txt)").arg(traceFileFilter(mode_)),
                                             &filter, suffix_of_filter);
    if (name.isEmpty())
        return;
    qDebug("%s: filter %s", Q_FUNC_INFO, qUtf8Printable(filter));
    const QString suffix = suffix_of_filter(filter);
    settings->set_dir_for_export_trace(QFileInfo(name).absolutePath());
    if (QFileInfo(name).suffix() != suffix) {
        name += QLatin1Char('.') + suffix;
        // The dialog asked about the name it was given, not about this one.
        if (QFileInfo::exists(name) &&
            !mko::core::ask_question(gui_->widget(), tr("Сохранить трассу"),
                                     tr("Файл %1 уже существует. Заменить его?").arg(QDir::toNativeSeparators(name))))
            return;
    }
    if (suffix == QLatin1String("txt"))
        saveAsText(name, false);
    else
        exportToTraceFile(name);
}

void TraceControl::exportToTraceFile(const QString& name)
{
    if (refuseSourceAsTarget(name))
        return;
    ReplacingFile out(name);
    if (!out.open()) {
        mko::core::Output::error(out.errorString());
        return;
    }
    const QScopedValueRollback<bool> exporting(exporting_, true);
    ExportProgress progress(tr("Копирую трассу..."), traceSize(), gui_ ? gui_->widget() : nullptr, 1000, owner_);
    try {
        {
            trace::FileTrace copy(out.file(), 0);
            copy.copyFrom(*trace_, progress.progress());
        }
        if (progress.wasCanceled())
            return; // the target stays as it was
        if (!out.commit())
            mko::core::Output::error(out.errorString());
    } catch (const std::exception& e) {
        report(e);
    }
}

void TraceControl::saveAsText(const QString& fileName, bool forScript)
{
    if (refuseWhileExporting(tr("Трасса не сохранена в файл %1").arg(QDir::toNativeSeparators(fileName)), forScript))
        return;
    if (refuseSourceAsTarget(fileName, forScript))
        return;
    const QScopedValueRollback<bool> exporting(exporting_, true);
    ExportProgress progress(tr("Обрабатываю трассу..."), traceSize(), gui_ ? gui_->widget() : nullptr, 100, owner_);
    TraceView* view = gui_ ? gui_->traceView() : nullptr;
    const bool extended = view ? view->showExtendedInfo() : true;
    const int width = forScript || !view ? kScriptLineLen : view->lineLen();
    try {
        trace::EmptyTrace* none = trace::EmptyTrace::instance();
        const bool whole =
            export_trace_as_text(trace_ ? *trace_ : *none, mode_, width, extended, fileName, progress.progress());
        // The user stopped a script's export with «Прервать»: the script must not go on as if
        // its file were written.
        if (!whole && forScript)
            throw std::runtime_error(to_std_string(
                tr("Сохранение трассы прервано пользователем: файл %1 не записан").arg(QDir::toNativeSeparators(fileName))));
    } catch (const std::exception& e) {
        // A script asked for the file: the failure is its error, which it can catch.
        if (forScript)
            throw;
        report(e);
    }
}

// ---- import

void TraceControl::import()
{
    MKO_CHECK(gui_ != nullptr && "gui_ != NULL");
    if (refuseWhileExporting(tr("Трасса не загружена")))
        return;
    const QString name = fileDialogGetOpenFileName(
        gui_->widget(), tr("Загрузить трассу. Выберите файл"), gui_->dirSettings()->dir_for_import_trace(),
        tr("Файл с трассой (%1 *mkotrace*);;Все файлы (*)").arg(traceFileFilter(mode_)));
    loadTraceFile(name, true);
}

void TraceControl::syncWithTracFileNameVal()
{
    const QString name = storedFileName();
    qDebug("%s: traceFileName: %s", Q_FUNC_INFO, qUtf8Printable(name));
    // The file shown already is the one named: loading it again would replace, and so
    // remove, the temporary file of the last run that the configuration still names.
    if (holdsFile(name))
        return;
    loadTraceFile(name, false);
}

void TraceControl::reportFileError(const QString& text, bool interactive)
{
    if (interactive)
        mko::core::Output::error(text);
    else
        qWarning("%s", qUtf8Printable(text));
}

void TraceControl::loadTraceFile(const QString& fileName, bool interactive)
{
    if (fileName.isEmpty())
        return;
    if (interactive) {
        MKO_CHECK(gui_ != nullptr && "gui_ != NULL");
        gui_->dirSettings()->set_dir_for_import_trace(QFileInfo(fileName).absolutePath());
    }
    if (holdsFile(fileName))
        return; // shown already; replacing it would remove the temporary file of the last run
    // The export still reads the trace shown.
    if (refuseWhileExporting(tr("Трасса %1 не загружена").arg(QDir::toNativeSeparators(fileName))))
        return;
    // The configuration keeps the name of the file shown in Windows-1251: a name that code
    // page cannot hold would be stored as another, which the device's next window misses.
    if (!cp1251_holds(fileName)) {
        reportFileError(cp1251_refusal(fileName), interactive);
        return;
    }
    auto file = std::make_unique<QFile>(fileName);
    switch (mko::io::open_regular_file_for_reading(*file)) {
    case mko::io::ReadOpen::opened:
        break;
    case mko::io::ReadOpen::failed:
        reportFileError(file_error_text(*file), interactive);
        return;
    case mko::io::ReadOpen::not_regular:
        reportFileError(mko::io::not_regular_file_text(fileName), interactive);
        return;
    }
    std::unique_ptr<trace::FileTrace> loaded;
    try {
        loaded = std::make_unique<trace::FileTrace>(*file, 0);
    } catch (const std::exception& e) {
        reportFileError(to_qstring(e.what()), interactive);
        return;
    }
    if (gui_)
        gui_->setTrace(nullptr);
    // A run still going would write into the trace replaced here.
    if (watcher_)
        stop();
    const QString warning = loaded->openWarning();
    trace_ = std::move(loaded);
    // The file of the device's last run, named by its configuration, is still the device's
    // own temporary file; a file the user imports, or one this device did not write (named
    // by a configuration file, or by a copy of the project), is only shown.
    const bool own = !interactive && !owner_.isEmpty() && mko::core::trace_file_written_by(fileName, owner_);
    replaceFile(std::move(file), own);
    if (gui_)
        gui_->setTrace(trace_.get());
    storeFileName(fileName);
    // A file cut short (a crash, a kill, a full disk) shows its complete records; the user
    // is told that the end is missing.
    if (!warning.isEmpty())
        mko::core::Output::error(warning);
}
