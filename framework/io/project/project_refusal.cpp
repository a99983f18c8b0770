#include "framework/io/project/project_refusal.h"

#include "framework/core/base/text.h"
#include "framework/io/exceptions.h"

#include <QDir>

namespace mko::io {

namespace {

std::string project_file_text(const QString& file)
{
    return cp1251("Файл проекта ") + to_std_string(QDir::toNativeSeparators(file));
}

} // namespace

void refuse_in_project(const QString& file, const std::string& reason)
{
    throw exception(project_file_text(file) + ": " + reason);
}

void refuse_in_stored_config(const QString& file, const std::string& key, const std::string& reason)
{
    throw exception(project_file_text(file) + cp1251(", конфигурация ") + key + ": " + reason);
}

} // namespace mko::io
