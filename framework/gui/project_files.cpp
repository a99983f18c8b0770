/*
 * Supplies the filters, start folder, suffix and settings group for file dialogs, and maps a
 * chosen trace filter back to a viewer mode. The filter constants are shared: trace_file_filter
 * offers their translations and trace_mode_for_filter compares against the same translations, so
 * both must keep using the same texts.
 */
#include "framework/gui/project_files.h"

#include "framework/core/MKOApplication.h"
#include "framework/core/settings_group.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace {

QString translated(const char* text)
{
    return QCoreApplication::translate("MainWindow", text);
}

const char kBcTraces[] = "Трасса КШ (*.bctrc)";
const char kRtTraces[] = "Трасса ОУ (*.rttrc)";
const char kMtTraces[] = "Трасса Монитора (*.mttrc)";
const char kTesterResults[] = "Трасса тестера(*.tstres)";

} // namespace

QString project_file_filter()
{
    return translated("Проекты МКО (*.mkows);;Все файлы (*.*)");
}

QString with_default_project_suffix(const QString& file_name)
{
    // Points in folder names do not count: "a.b/run" becomes "a.b/run.mkows", while "run.txt"
    // stays as it is.
    if (QFileInfo(file_name).fileName().contains(QLatin1Char('.')))
        return file_name;
    return file_name + QStringLiteral(".mkows");
}

QString project_dialog_folder()
{
    const QString workdir = SettingsGroup::workdir();
    if (!workdir.isEmpty())
        return workdir;
    return QFileInfo(mko::core::MKOApplication::instance()->project_file()).absolutePath();
}

QString trace_file_filter()
{
    return translated(kBcTraces) + QStringLiteral(";;") + translated(kMtTraces) + QStringLiteral(";;")
           + translated(kRtTraces) + QStringLiteral(";;") + translated(kTesterResults) + QStringLiteral(";;")
           + translated("Все файлы (*)");
}

int trace_mode_for_filter(const QString& selected_filter)
{
    const struct {
        const char* filter;
        int mode;
    } modes[] = {{kBcTraces, 0x1}, {kRtTraces, 0x2}, {kMtTraces, 0x4}, {kTesterResults, 0x20}};
    // The whole translated text is compared, so a filter string altered in any character, or the
    // "all files" entry, falls through to 0.
    for (const auto& entry : modes)
        if (selected_filter == translated(entry.filter))
            return entry.mode;
    return 0;
}

SettingsGroup show_trace_dir_settings()
{
    return SettingsGroup(QStringLiteral("framework/gui/show_trace/"),
                         *mko::core::MKOApplication::instance()->settings());
}
