#include "tests/support/test_environment.h"

#include <QDir>
#include <QTemporaryDir>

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
