// Stands in for an instrument's front-panel program. It appends one line to the file
// named by SAMPLE_PANEL_RECORD: its own program name and its arguments; asked to close
// (SIGTERM) it appends "closed" and ends. Otherwise it waits.
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <unistd.h>

namespace {

int record_fd = -1;

void write_text(const std::string& text)
{
    if (record_fd >= 0 && ::write(record_fd, text.data(), text.size()) < 0)
        _exit(3);
}

void on_close_request(int)
{
    static const char closed[] = "closed\n";
    if (record_fd >= 0 && ::write(record_fd, closed, sizeof closed - 1) < 0)
        _exit(3);
    _exit(0);
}

} // namespace

int main(int argc, char** argv)
{
    const char* record = std::getenv("SAMPLE_PANEL_RECORD");
    if (record)
        record_fd = ::open(record, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    std::signal(SIGTERM, on_close_request);

    const char* slash = std::strrchr(argv[0], '/');
    std::string line = slash ? slash + 1 : argv[0];
    for (int i = 1; i < argc; ++i)
        line += std::string(" ") + argv[i];
    write_text(line + "\n");

    for (;;)
        pause();
}
