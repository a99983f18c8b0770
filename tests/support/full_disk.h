#pragma once
// A full disk for a test: files of this process end at a size for as long as the object
// lives; a write past it fails with an error instead of ending the process. A disk that is
// full for a few writes only. And a small file system of its own, which fills up for every
// program that writes there.

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStringList>

#include <csignal>
#include <sys/mount.h>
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

// A disk that is full for a while and then has room again (another program's file went):
// files of this process end at a size until `refusals` writes have been refused past it;
// every later write succeeds. arm() fills the disk again.
class MomentaryFullDisk {
public:
    MomentaryFullDisk(rlim_t size, int refusals) : size_(size), refusals_(refusals)
    {
        getrlimit(RLIMIT_FSIZE, &unlimited());
        struct sigaction refusing {};
        refusing.sa_handler = &MomentaryFullDisk::refuse;
        sigemptyset(&refusing.sa_mask);
        sigaction(SIGXFSZ, &refusing, &previous_action_);
        armed_ = arm();
    }
    ~MomentaryFullDisk()
    {
        setrlimit(RLIMIT_FSIZE, &unlimited());
        sigaction(SIGXFSZ, &previous_action_, nullptr);
    }
    MomentaryFullDisk(const MomentaryFullDisk&) = delete;
    MomentaryFullDisk& operator=(const MomentaryFullDisk&) = delete;

    bool set() const { return armed_; }
    bool arm()
    {
        refused() = 0;
        left() = refusals_;
        rlimit limited = unlimited();
        limited.rlim_cur = size_;
        return setrlimit(RLIMIT_FSIZE, &limited) == 0;
    }
    // The writes refused since the disk was last filled.
    int refused_writes() const { return refused(); }

private:
    // The system sends SIGXFSZ to every write it refuses past the limit.
    static void refuse(int)
    {
        ++refused();
        if (--left() <= 0)
            setrlimit(RLIMIT_FSIZE, &unlimited());
    }
    static rlimit& unlimited()
    {
        static rlimit limit{};
        return limit;
    }
    static volatile sig_atomic_t& refused()
    {
        static volatile sig_atomic_t count = 0;
        return count;
    }
    static volatile sig_atomic_t& left()
    {
        static volatile sig_atomic_t count = 0;
        return count;
    }

    rlim_t size_;
    int refusals_;
    bool armed_ = false;
    struct sigaction previous_action_ {};
};

// A file system of `kib` KiB of its own in `folder`, for as long as the object lives (root
// alone may mount one): a tmpfs, which reserves a file's room ahead (fallocate), or an ext2
// image beside the folder, loop-mounted, which reserves none (1 KiB blocks, none kept for
// root).
class SmallFileSystem {
public:
    enum Kind { tmpfs, ext2 };

    SmallFileSystem(const QString& folder, int kib, Kind kind = tmpfs)
        : folder_(QFile::encodeName(folder)), image_(folder + QStringLiteral(".img"))
    {
        if (!QDir().mkpath(folder))
            return;
        if (kind == tmpfs) {
            const QByteArray size = "size=" + QByteArray::number(kib) + "k";
            mounted_ = ::mount("tmpfs", folder_.constData(), "tmpfs", 0, size.constData()) == 0;
            return;
        }
        QFile image(image_);
        if (!image.open(QIODevice::WriteOnly) || !image.resize(qint64(kib) * 1024))
            return;
        image.close();
        mounted_ = ran({QStringLiteral("mkfs.ext2"), QStringLiteral("-q"), QStringLiteral("-F"), QStringLiteral("-b"),
                        QStringLiteral("1024"), QStringLiteral("-m"), QStringLiteral("0"), image_})
                   && ran({QStringLiteral("mount"), QStringLiteral("-o"), QStringLiteral("loop"), image_, folder});
    }
    ~SmallFileSystem()
    {
        // The loop device goes with the mount (mount sets it to clear itself).
        if (mounted_)
            ::umount2(folder_.constData(), MNT_DETACH);
        QFile::remove(image_);
    }
    SmallFileSystem(const SmallFileSystem&) = delete;
    SmallFileSystem& operator=(const SmallFileSystem&) = delete;

    bool mounted() const { return mounted_; }

private:
    static bool ran(QStringList command)
    {
        QProcess process;
        process.start(command.takeFirst(), command);
        return process.waitForFinished(30000) && process.exitStatus() == QProcess::NormalExit
               && process.exitCode() == 0;
    }

    QByteArray folder_;
    QString image_;
    bool mounted_ = false;
};

} // namespace fixture
