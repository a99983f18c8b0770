// Holds the lock of one instrument the way another program using it would:
//   instrument_lock_holder <mainframe> <slot>
// prints "locked" (or "failed") once, then keeps the lock until its standard input closes.
#include "framework/core/runtime_folder.h"
#include "framework/core/visa_instrument_definition.h"

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    if (argc != 3)
        return 2;
    mko::os::NamedLock lock(mko::core::user_runtime_folder(),
                            QString::fromLatin1(instrument_mutex_name(std::atoi(argv[1]), std::atoi(argv[2])).c_str()));
    std::puts(lock.try_lock() ? "locked" : "failed");
    std::fflush(stdout);
    while (std::getchar() != EOF) {
    }
    return 0;
}
