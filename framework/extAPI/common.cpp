/*
 * Sleeps through QThread; the check comes before a cast that makes negatives huge.
 */
#include "framework/extAPI/common.h"

#include "framework/core/base/check.h"

#include <QThread>

namespace mko::extAPI {

void sleep(int ms)
{
    MKO_CHECK(ms > 0);
    QThread::msleep(static_cast<unsigned long>(ms));
}

} // namespace mko::extAPI
