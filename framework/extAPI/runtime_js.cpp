#include "framework/extAPI/runtime_js.h"

#include "framework/core/Output.h"

namespace mko::extAPI {

RuntimeJS::RuntimeJS(const QStringList& script_args, QObject* parent)
    : QObject(parent),
      script_args_(script_args)
{
}

void RuntimeJS::log(const QString& str)
{
    mko::core::Output::console()->print(str);
}

} // namespace mko::extAPI
