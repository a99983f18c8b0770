// Runs the debug log the way `main` does, then:
//   log_helper fatal        fails an internal check (the process must end, logged)
//   log_helper debug <text> issues one debug message and exits normally
#include "framework/core/base/check.h"
#include "framework/core/log_file.h"

#include <cstring>

int main(int argc, char** argv)
{
    qLogger::instance();
    if (argc > 1 && std::strcmp(argv[1], "fatal") == 0) {
        const int answer = 2;
        MKO_CHECK(answer == 3);
        return 0; // not reached
    }
    if (argc > 2 && std::strcmp(argv[1], "debug") == 0) {
        qDebug("%s", argv[2]);
        return 0;
    }
    return 2;
}
