// A second program for the project-file tests:
//   tavrin_project_holder <file>
// Opens the project file through its archive, prints the result code and keeps the
// project open until its standard input closes.

#include "framework/io/project/ws_archive.h"

#include <QFile>

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 2)
        return 64;
    mko::io::WSArchive archive;
    std::printf("%d\n", archive.open(QFile::decodeName(argv[1])));
    std::fflush(stdout);
    while (std::getchar() != EOF) {
    }
    return 0;
}
