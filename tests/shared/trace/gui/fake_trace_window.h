#pragma once
// A device window as the trace control sees it: a trace view, the configuration's trace
// file name and the window's folders in a settings file of the test's own.

#include "framework/core/icontrolled_win.h"
#include "framework/core/settings_group.h"
#include "shared/trace/file_trace.h"
#include "shared/trace/gui/trace_view.h"
#include "tests/support/recorded_messages.h"

#include <QFile>
#include <QSettings>
#include <QStringList>
#include <QWidget>

#include <memory>

namespace fixture {

class FakeTraceWindow : public QWidget, public trace::IControlledWin {
public:
    FakeTraceWindow(uint16_t mode, const QString& settingsFile)
        : settings_(settingsFile, QSettings::IniFormat), group_(QStringLiteral("module/test/"), settings_),
          view_(new TraceView(this))
    {
        view_->setMode(TraceView::Mode(mode));
    }

    void setTrace(trace::Trace* trace) override
    {
        view_->setTrace(trace);
        shown = trace;
    }
    void updateTraceStat(int messageCount, int elapsedMs) override
    {
        lastCount = messageCount;
        lastElapsed = elapsedMs;
        ++statUpdates;
    }
    QWidget* widget() override { return this; }
    TraceView* traceView() override { return view_; }
    void setTraceFileName(const QString& name) override { traceFile = name; }
    QString traceFileName() override { return traceFile; }
    SettingsGroup* dirSettings() override { return &group_; }
    void saveAsText(const QString&) override {}

    trace::Trace* shown = nullptr;
    QString traceFile;
    int lastCount = -1;
    int lastElapsed = -1;
    int statUpdates = 0;

private:
    QSettings settings_;
    SettingsGroup group_;
    TraceView* view_;
};

// Writes a trace file of `count` messages of the fixture's kinds.
template <class Source>
void write_trace_file(const QString& path, Source& source)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite | QIODevice::Truncate))
        qFatal("cannot write %s", qPrintable(path));
    trace::FileTrace out(file, source.mode());
    out.setBaseTime(source.baseTime());
    for (unsigned i = 0; i < source.size(); ++i) {
        trace::Message m;
        source.message(i, m);
        out.append(m);
    }
}

} // namespace fixture
