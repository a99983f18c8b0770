/*
 * Forwards each property read to a static token of ResultJS, so separate ReturnValueJS objects
 * yield the same three addresses and own none of them.
 */
#include "framework/extAPI/return_value_js.h"

#include "framework/extAPI/result_js.h"

namespace mko::extAPI {

ReturnValueJS::ReturnValueJS(QObject* parent)
    : QObject(parent)
{
}

QObject* ReturnValueJS::exit_failure() const
{
    return ResultJS::exit_failure();
}

QObject* ReturnValueJS::exit_success() const
{
    qDebug("%s: begin", Q_FUNC_INFO);
    return ResultJS::exit_success();
}

QObject* ReturnValueJS::continue_execution() const
{
    return ResultJS::continue_execution();
}

} // namespace mko::extAPI
