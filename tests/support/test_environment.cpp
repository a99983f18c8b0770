#include "tests/support/test_environment.h"

#include <QDir>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include <sys/stat.h>

namespace fixture {

namespace {
std::unique_ptr<QTemporaryDir> sandbox;

void point_at(const char* variable, const QString& folder)
{
    QDir().mkpath(folder);
    chmod(QFile::encodeName(folder).constData(), 0700);
    setenv(variable, QFile::encodeName(folder).constData(), 1);
}
} // namespace

void isolate_environment()
{
    if (sandbox)
        return;
    sandbox = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/tavrin-test-XXXXXX"));
    // Without its sandbox (a full disk) the test stops here: the folders below would be the
    // machine's own "/tmp", "/home" and the like, closed to everyone else by the chmod.
    if (!sandbox->isValid()) {
        std::fprintf(stderr, "cannot make the test's private folders in %s: %s\n", qUtf8Printable(QDir::tempPath()),
                     qUtf8Printable(sandbox->errorString()));
        std::exit(2);
    }
    const QString root = sandbox->path();
    point_at("HOME", root + QStringLiteral("/home"));
    point_at("XDG_CONFIG_HOME", root + QStringLiteral("/home/.config"));
    point_at("XDG_DATA_HOME", root + QStringLiteral("/home/.local/share"));
    point_at("XDG_CACHE_HOME", root + QStringLiteral("/home/.cache"));
    point_at("XDG_RUNTIME_DIR", root + QStringLiteral("/runtime"));
    point_at("TMPDIR", root + QStringLiteral("/tmp"));
}

QString sandbox_root()
{
    return sandbox ? sandbox->path() : QString();
}

} // namespace fixture
