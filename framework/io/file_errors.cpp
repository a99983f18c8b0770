/*
 * Turns file and lock failures into exceptions whose text is complete at construction, so the file
 * object need not outlive the throw.
 */
#include "framework/io/file_errors.h"

#include "framework/core/base/file_error_text.h"
#include "framework/core/base/text.h"

namespace mko::utils {

QFileError::QFileError(const QFileDevice& file)
    : std::runtime_error(to_std_string(file_error_text(file)))
{
}

QFileError::QFileError(int error_code, const QString& file_name)
    : std::runtime_error(to_std_string(file_error_text(error_code, file_name)))
{
}

namespace {
std::string lock_error_text(int code)
{
    return code == 101 ? cp1251("Файл занят другим приложением") : cp1251("Ошибка при установке блокировки файла");
}
} // namespace

// The code is kept beside the text for catchers that tell the cases apart.
QFileLockError::QFileLockError(int code) : std::runtime_error(lock_error_text(code)), code_(code) {}

} // namespace mko::utils
