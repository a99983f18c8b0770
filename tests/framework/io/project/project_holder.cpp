// A second program for the project-file tests:
//   tavrin_project_holder <file>                 opens the project file through its archive
//   tavrin_project_holder <file> saving <count>  ... then saves it <count> times, each with
//                                                other bytes, and prints "saved <failures>"
//   tavrin_project_holder <file> as-user         as an ordinary user (when started by root:
//                                                the user "nobody"), opens the file, stores a
//                                                configuration "cfg.user", saves and prints
//                                                the result code of the save ("no-user"
//                                                when root cannot become "nobody")
// Each prints the result code of the open first, then keeps the project open until its
// standard input closes.

#include "framework/io/project/ws_archive.h"

#include <QFile>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <unistd.h>

namespace {

constexpr uid_t kNobody = 65534;

void print(const char* format, int value)
{
    std::printf(format, value);
    std::fflush(stdout);
}

int save_repeatedly(mko::io::WSArchive& archive, int count)
{
    int failures = 0;
    for (int i = 0; i < count; ++i) {
        const QByteArray number = QByteArray::number(i);
        archive.config_blocks()["cfg.n"] = "<CONFIGURATION id=\"cfg.n\"><n>" + number + "</n></CONFIGURATION>";
        if (archive.rewrite_file() != 0)
            ++failures;
    }
    return failures;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
        return 64;
    const bool as_user = argc == 3 && std::strcmp(argv[2], "as-user") == 0;
    if (as_user && geteuid() == 0 && (setgid(kNobody) != 0 || setuid(kNobody) != 0)) {
        std::puts("no-user"); // a system that keeps root from becoming another user
        std::fflush(stdout);
        return 65;
    }

    mko::io::WSArchive archive;
    const int opened = archive.open(QFile::decodeName(argv[1]));
    print("%d\n", opened);
    if (opened == 0 && argc == 4 && std::strcmp(argv[2], "saving") == 0)
        print("saved %d\n", save_repeatedly(archive, std::atoi(argv[3])));
    if (opened == 0 && as_user) {
        archive.config_blocks()["cfg.user"] = "<CONFIGURATION id=\"cfg.user\"/>";
        print("%d\n", archive.rewrite_file());
    }
    while (std::getchar() != EOF) {
    }
    return 0;
}
