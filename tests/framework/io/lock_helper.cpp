// A second program for the lock tests:
//   tavrin_lock_helper <file> read|write wait|nowait
// Opens the file, asks for the lock and prints "locked" or "busy". Then it holds what it
// got until its standard input closes.

#include "framework/io/locked_file.h"

#include <QString>

#include <cstdio>
#include <cstring>

int main(int argc, char** argv)
{
    if (argc != 4)
        return 64;
    LockedFile file(QFile::decodeName(argv[1]));
    if (!file.open(QIODevice::ReadWrite))
        return 1;
    const auto mode = std::strcmp(argv[2], "write") == 0 ? LockedFile::WriteLock : LockedFile::ReadLock;
    const bool wait = std::strcmp(argv[3], "wait") == 0;
    std::puts(file.lock(mode, wait) ? "locked" : "busy");
    std::fflush(stdout);
    while (std::getchar() != EOF) {
    }
    return 0;
}
