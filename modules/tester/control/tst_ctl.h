#pragma once
// The tester's device control: it owns the tester configuration (the edited frame and
// the last run's results) and the word-generator engine, runs and stops the generator,
// and reads and writes the tester's own files. Without a window it watches its own
// runs to their end; with one, the window's poll does.

#include "framework/core/Module.h"
#include "framework/core/device_control.h"

#include <QObject>
#include <QTimer>

#include <memory>

namespace mko {
class DevConfigID;
}
namespace mko::core {
class CoreDevice;
}
namespace tst {
class WGEngine;
}
class TstConfig;

class TstCtl : public QObject, public mko::core::DeviceControl {
    Q_OBJECT
public:
    // Resets the adapter once (through the engine), then the configuration of `config`
    // (or the standard one) joins the device record.
    TstCtl(mko::core::CoreDevice* adapter, mko::core::iface::DeviceInfo* record, mko::DevConfigID* config,
           mko::core::WithWindow with_window);
    ~TstCtl() override;

    // Saves the project, compiles and starts. A refused start leaves the device idle and
    // throws with the reason ("Не удалось запустить генератор: ..." or the compile error).
    void run() override;
    // run() for the device's run command: a refusal goes to the user instead of the caller.
    void runReported();
    // Resets the generator; a run in progress ends with its results read.
    void stop() override;
    // Stores the configuration and the state, stops, and deletes this control.
    void switch_off() override;
    // Reads a configuration file; the frame is relinked and the results bound to their frame.
    void load_config_from_file(const QString& file_name) override;
    // The results as two columns of text; throws std::ios_base::failure when the file fails.
    void save_trace_as_text(const QString& file_name) override;

    // The tester's files. Each throws std::runtime_error with the user's text when the
    // file cannot be written, opened or read; a failed load changes nothing.
    void save_frame(const QString& file_name);
    void load_frame(const QString& file_name);
    void save_results(const QString& file_name);
    void load_results(const QString& file_name);
    void save_frame_as_text(const QString& file_name);

    TstConfig* tstConfig() const;
    tst::WGEngine* engine() const { return engine_.get(); }

    // Ends a run: results read, waiting mark cleared, device no longer running.
    void finishRun();

signals:
    // The edited frame or the results were replaced by a file; views re-attach.
    void frameReplaced();
    void resultsReplaced();
    void runFinished();

private:
    void pollRun();

    std::unique_ptr<tst::WGEngine> engine_;
    QTimer poll_;   // the windowless control's own watch over a run
};
