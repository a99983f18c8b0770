#pragma once
// The bus controller's files: the frame file (*.bcfrm, the frame alone), the frame as text
// (*.txt, the lines of the frame list) and the configuration file (*.bccfg, the frame with
// every setting); the names the save commands give them and the texts the window shows.
// Every failure is an exception of the std::exception family whose what() is Windows-1251
// text; a failed read changes nothing.

#include <QString>

#include <functional>
#include <iosfwd>

class BcConfig;
class BcFrame;

namespace bc {

// Writes the frame alone: root element "FRAME" with TYPE="BC".
void save_frame_xml(BcFrame& frame, const QString& file_name);
// Replaces the frame by the file's (messages numbered from 0). A document whose root is not
// a BC frame (a configuration file, a tester frame) is refused with std::runtime_error.
void load_frame_xml(BcFrame& frame, const QString& file_name);

// Writes what `write_text` puts into the stream (the frame view's text) to the file,
// replacing it. A stream failure throws.
void save_frame_text(const std::function<void(std::ostream&)>& write_text, const QString& file_name);

// The whole configuration with the frame, in the configuration envelope.
void save_config_file(BcConfig& config, const QString& file_name);
// Reads the file into a copy and swaps it in on success. The file's name and save time are
// taken; the identity stays this device's (a later project save never overwrites another
// device's stored configuration). Parts missing from the file keep their values. The
// configuration's controller, if any, is asked to resync. A file that holds no BC configuration
// (a frame file, another module's) is refused: "Файл <name> не содержит конфигурацию КШ".
void load_config_file(BcConfig& config, const QString& file_name);

enum class FrameForm { Xml, Text };
struct FrameExportTarget {
    QString file_name;
    FrameForm form;
};
// The file and form of a frame save: the form follows the chosen filter (".bcfrm": XML,
// ".txt": text, any other: XML); a name without a suffix gets the filter's (none for "all
// files"); a name with one keeps it.
FrameExportTarget frame_export_target(const QString& chosen_name, const QString& chosen_filter);
// A name without a suffix gets ".bccfg".
QString config_export_name(const QString& chosen_name);

// Dialog captions and filters.
QString frame_import_caption();  // "Загрузить кадр и/или настройки КШ" (the configuration's too)
QString frame_export_caption();  // "Сохранить кадр КШ"
QString config_export_caption(); // "Сохранить конфигурацию КШ"
QString frame_import_filter();   // "Кадры КШ (*.bcfrm);;Все файлы (*.*)"
QString frame_export_filter();   // "Кадры КШ (*.bcfrm);;Текстовые файлы (*.txt);;Все файлы (*.*)"
QString config_filter();         // "Конфигурации КШ (*.bccfg);;Все файлы (*.*)"

// Error texts around the exception's message.
QString frame_read_error(const QString& why);  // "Ошибка чтения из файла. (%1)"
QString config_read_error(const QString& why); // "Ошибка чтения из файла (%1)"
QString file_write_error(const QString& why);  // "Ошибка записи в файл (%1)"

} // namespace bc
