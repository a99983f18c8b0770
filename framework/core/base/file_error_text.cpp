/*
 * Turns a file device's error code into a translated sentence that names the file. The overload
 * for a device reads its code and name and passes them to the other one, which picks the source
 * text, translates it and only then inserts the name.
 */
#include "framework/core/base/file_error_text.h"

#include <QCoreApplication>
#include <QFileDevice>

namespace {

const char* text_for_code(int code)
{
    // The literals are both the lookup keys for translation and the text shown when no translation
    // is found, so changing one detaches its translation. Each needs its %1, which the file name
    // replaces.
    switch (code) {
    case QFileDevice::NoError: return "Нет ошибок при работе с файлом %1";
    case QFileDevice::ReadError: return "Не могу прочитать данные из файла %1";
    case QFileDevice::WriteError: return "Не могу записать данные в файл %1";
    case QFileDevice::FatalError: return "Фатальная ошибка при работе с файлом %1";
    case QFileDevice::ResourceError: return "Ошибка при работе с файлом %1: Недостаточно места на диске";
    case QFileDevice::OpenError: return "Не могу открыть файл %1";
    case QFileDevice::AbortError: return "Ошибка при работе с файлом %1: Операция была аварийно завершена";
    case QFileDevice::TimeOutError:
        return "Ошибка при работе с файлом %1: Дождаться завршения операции не удалось, прервана по таймауту";
    case QFileDevice::RemoveError: return "файл %1 не может быть удален";
    case QFileDevice::RenameError: return "файл %1 не может быть переименован";
    case QFileDevice::PositionError: return "Текущая позиция в файле %1 не может быть изменена";
    case QFileDevice::ResizeError: return "Размер файла %1 не может быть изменен";
    case QFileDevice::PermissionsError: return "Отказано в доступе к файлу %1";
    case QFileDevice::CopyError: return "Ошибка при копирование файла %1";
    // Codes outside the enumeration also get a text, so the result is never a null pointer.
    default: return "Возникла неизвестная ошибка при работе с файлом %1";
    }
}

} // namespace

QString file_error_text(int error_code, const QString& file_name)
{
    // The name goes in after the lookup, since a text already holding it would match no
    // translation: OpenError with "a.txt" gives "Не могу открыть файл a.txt".
    return QCoreApplication::translate("FileError", text_for_code(error_code)).arg(file_name);
}

QString file_error_text(const QFileDevice& file)
{
    return file_error_text(file.error(), file.fileName());
}
