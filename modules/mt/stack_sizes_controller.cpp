/*
 * Keeps sizes_ on the caller's record or on own_, never null, and stores a value before announcing
 * it, so a slot that reads back gets the new one.
 */
#include "modules/mt/stack_sizes_controller.h"

StackSizesController::StackSizesController(mt::StackSizes* sizes) : sizes_(sizes ? sizes : &own_) {}

void StackSizesController::bind(mt::StackSizes* sizes)
{
    sizes_ = sizes ? sizes : &own_;
    // No changed() here: rebinding is not an edit.
    emit need_resync();
}

void StackSizesController::force_resync()
{
    emit need_resync();
}

void StackSizesController::set_cmd(mt::StackSizes::Cmd value)
{
    if (sizes_->cmd == value)
        return;
    sizes_->cmd = value;
    emit cmd_changed(value);
    emit changed();
}

void StackSizesController::set_data(mt::StackSizes::Data value)
{
    if (sizes_->data == value)
        return;
    sizes_->data = value;
    emit data_changed(value);
    emit changed();
}
