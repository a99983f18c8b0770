#pragma once
// A full disk for a test: files of this process end at a size for as long as the object
// lives; a write past it fails with an error instead of ending the process.

#include <csignal>
#include <sys/resource.h>

namespace fixture {

class FullDisk {
public:
    explicit FullDisk(rlim_t size)
    {
        previous_handler_ = std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &previous_);
        rlimit limited = previous_;
        limited.rlim_cur = size;
        set_ = setrlimit(RLIMIT_FSIZE, &limited) == 0;
    }
    ~FullDisk()
    {
        setrlimit(RLIMIT_FSIZE, &previous_);
        std::signal(SIGXFSZ, previous_handler_);
    }
    FullDisk(const FullDisk&) = delete;
    FullDisk& operator=(const FullDisk&) = delete;

    bool set() const { return set_; }

private:
    rlimit previous_{};
    void (*previous_handler_)(int) = nullptr;
    bool set_ = false;
};

} // namespace fixture
