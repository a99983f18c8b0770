#include "modules/bc/bc_files.h"

#include "framework/core/base/text.h"
#include "framework/core/temp_trace_files.h"
#include "framework/io/archive.h"
#include "framework/io/project/config_file.h"
#include "framework/io/project/device_config_envelope.h"
#include "framework/io/regular_file.h"
#include "modules/bc/bc_config.h"
#include "modules/bc/bc_controllers.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include <fstream>
#include <stdexcept>

namespace bc {

namespace {

QString tr(const char* text)
{
    return QCoreApplication::translate("bc::Dlg", text);
}

// A frame file's root is the frame itself. The root's tag is checked because reading takes
// any element: a configuration or tester file would otherwise load as an empty frame.
bool holds_bc_frame(const QDomDocument& document)
{
    const QDomElement root = document.documentElement();
    const QString type_attribute = QStringLiteral("TYPE");
    return root.tagName() == QLatin1String("FRAME") &&
           (!root.hasAttribute(type_attribute) || root.attribute(type_attribute) == QLatin1String("BC"));
}

// Deep copies: messages own their words, so the list cannot be copied as it is. An
// assignment keeps the target's position number, so the copies are numbered as the list is.
void copy_messages(const BcMessageList& from, BcMessageList& to)
{
    for (const AceMsg& message : from) {
        AceMsg copy;
        copy = message;
        to.push_back(std::move(copy));
    }
    frame_renumber(0, to.begin(), to.end());
}

bool has_suffix(const QString& file_name)
{
    const QString own_name = QFileInfo(file_name).fileName();
    const int dot = own_name.lastIndexOf(QLatin1Char('.'));
    return dot >= 0 && dot < own_name.size() - 1;
}

// "plan" + ".bcfrm" = "plan.bcfrm"; a name ending in a dot gets the suffix without its own.
QString with_suffix(const QString& file_name, const QString& suffix)
{
    if (suffix.isEmpty() || has_suffix(file_name))
        return file_name;
    if (file_name.endsWith(QLatin1Char('.')))
        return file_name + suffix.mid(1);
    return file_name + suffix;
}

} // namespace

void save_frame_xml(BcFrame& frame, const QString& file_name)
{
    mko::io::DOMArchive archive;
    archive.set_throw_on_error(true);
    archive.write(frame);
    archive.save(file_name);
}

void load_frame_xml(BcFrame& frame, const QString& file_name)
{
    mko::io::DOMArchive archive;
    archive.set_throw_on_error(true);
    archive.load(file_name);
    if (!holds_bc_frame(archive))
        throw std::runtime_error(to_std_string(tr("Файл %1 не содержит кадр КШ").arg(file_name)));
    BcFrame read;
    archive.read(read);
    frame.TYPE = read.TYPE;
    frame.messages.swap(read.messages);
}

void save_frame_text(const std::function<void(std::ostream&)>& write_text, const QString& file_name)
{
    // Writing into a pipe would wait for a reader with the window held.
    if (mko::io::is_special_file(file_name))
        throw std::runtime_error(to_std_string(mko::io::not_regular_file_text(file_name)));
    std::ofstream stream;
    stream.exceptions(std::ios::failbit | std::ios::badbit);
    stream.open(QFile::encodeName(file_name).constData(), std::ios::out | std::ios::trunc);
    write_text(stream);
    stream.close();
}

void save_config_file(BcConfig& config, const QString& file_name)
{
    mko::io::save_device_config(&config, file_name);
    mko::core::give_up_trace_files_named_in(file_name);
}

void load_config_file(BcConfig& config, const QString& file_name)
{
    mko::io::DOMArchive archive;
    archive.set_throw_on_error(true);
    archive.load(file_name);
    // A frame file or another module's configuration would otherwise "load" without a word.
    if (!mko::io::holds_config_of_class(archive, QStringLiteral("BcConfig")))
        throw std::runtime_error(to_std_string(tr("Файл %1 не содержит конфигурацию КШ").arg(file_name)));

    // Parts the file lacks keep their values, as when reading in place.
    BcConfig read(nullptr, config.mode);
    copy_messages(config.frame.messages, read.frame.messages);
    read.frame.TYPE = config.frame.TYPE;
    read.commonconf = config.commonconf;
    read.settings = config.settings;
    read.behaviour = config.behaviour;
    read.operational = config.operational;

    mko::io::DeviceConfig_envelope envelope(&read);
    archive.read(envelope);

    // Nothing below throws: the configuration changes whole or not at all.
    config.frame.TYPE = read.frame.TYPE;
    config.frame.messages.swap(read.frame.messages);
    config.commonconf = read.commonconf;
    config.settings = read.settings;
    config.behaviour = read.behaviour;
    // The trace the file names is shown (a script reads a stored trace this way); a file
    // that names none leaves the device's own. No device removes the named file any more.
    if (read.operational.traceFileName.empty())
        read.operational.traceFileName = config.operational.traceFileName;
    config.operational = read.operational;
    mko::core::give_up_trace_files_named_in(file_name);
    mko::DevConfigDesc description = envelope.description;
    description.confId = config.id; // still this device's configuration, under its own key
    config.set_desc(description);
    if (BcConfigController* controller = config.controller())
        controller->force_resync();
}

FrameExportTarget frame_export_target(const QString& chosen_name, const QString& chosen_filter)
{
    QString suffix;
    FrameForm form = FrameForm::Xml;
    if (chosen_filter.contains(QLatin1String(".bcfrm"))) {
        suffix = QStringLiteral(".bcfrm");
    } else if (chosen_filter.contains(QLatin1String(".txt"))) {
        suffix = QStringLiteral(".txt");
        form = FrameForm::Text;
    }
    return {with_suffix(chosen_name, suffix), form};
}

QString config_export_name(const QString& chosen_name)
{
    return with_suffix(chosen_name, QStringLiteral(".bccfg"));
}

QString frame_import_caption()
{
    return tr("Загрузить кадр и/или настройки КШ");
}

QString frame_export_caption()
{
    return tr("Сохранить кадр КШ");
}

QString config_export_caption()
{
    return tr("Сохранить конфигурацию КШ");
}

QString frame_import_filter()
{
    return tr("Кадры КШ (*.bcfrm);;Все файлы (*.*)");
}

QString frame_export_filter()
{
    return tr("Кадры КШ (*.bcfrm);;Текстовые файлы (*.txt);;Все файлы (*.*)");
}

QString config_filter()
{
    return tr("Конфигурации КШ (*.bccfg);;Все файлы (*.*)");
}

QString frame_read_error(const QString& why)
{
    return tr("Ошибка чтения из файла. (%1)").arg(why);
}

QString config_read_error(const QString& why)
{
    return tr("Ошибка чтения из файла (%1)").arg(why);
}

QString file_write_error(const QString& why)
{
    return tr("Ошибка записи в файл (%1)").arg(why);
}

} // namespace bc
