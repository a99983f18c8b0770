#pragma once
// The editing front of the monitor's stack sizes: the window edits the sizes of the
// configuration it is bound to (or its own when none) and hears of every change.

#include "modules/mt/stack_sizes.h"

#include <QObject>

class StackSizesController : public QObject {
    Q_OBJECT

public:
    // Edits `sizes` (kept alive by the caller while bound), or the controller's own.
    explicit StackSizesController(mt::StackSizes* sizes = nullptr);

    mt::StackSizes::Cmd cmd() const { return sizes_->cmd; }
    mt::StackSizes::Data data() const { return sizes_->data; }

    // Edits `sizes` from now on (null: the controller's own), then asks views to resync.
    void bind(mt::StackSizes* sizes);

signals:
    // After each field's own signal.
    void changed();
    void need_resync();
    void cmd_changed(mt::StackSizes::Cmd);
    void data_changed(mt::StackSizes::Data);

public slots:
    void force_resync();
    // A value equal to the bound one sends nothing.
    void set_cmd(mt::StackSizes::Cmd value);
    void set_data(mt::StackSizes::Data value);

private:
    mt::StackSizes own_;
    mt::StackSizes* sizes_;
};
