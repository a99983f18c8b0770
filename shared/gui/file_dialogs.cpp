#include "shared/gui/file_dialogs.h"

#include <QStringList>

namespace {

const QString kFilterSeparator = QStringLiteral(";;");

// One filter entry, "Text (patterns)" or bare patterns, with "*.*" read as "*".
QString platform_entry(const QString& entry)
{
    // Only a closing bracket at the very end marks a description. "All files (*.*)" gives start 11
    // and end 14, so just "*.*" is replaced and the result is "All files (*)"; bare patterns are
    // taken from 0 to the full size.
    const bool described = entry.endsWith(QLatin1Char(')')) && entry.lastIndexOf(QLatin1Char('(')) >= 0;
    const int start = described ? entry.lastIndexOf(QLatin1Char('(')) + 1 : 0;
    const int end = described ? entry.size() - 1 : entry.size();
    QStringList patterns = entry.mid(start, end - start).split(QLatin1Char(' '));
    // As a wildcard "*.*" requires a point in the name, so files without a suffix would not match
    // it.
    for (QString& pattern : patterns)
        if (pattern == QLatin1String("*.*"))
            pattern = QStringLiteral("*");
    return entry.left(start) + patterns.join(QLatin1Char(' ')) + entry.mid(end);
}

using FileDialogFunction = QString (*)(QWidget*, const QString&, const QString&, const QString&, QString*,
                                       QFileDialog::Options);

// Runs a real dialog with the platform's form of the filters and gives the caller's form back.
QString run_real_dialog(FileDialogFunction dialog, QWidget* parent, const QString& caption,
                        const QString& directory, const QString& filter, QString* selected_filter,
                        QFileDialog::Options options)
{
    // The preselected filter is translated too, as it has to equal one of the entries the dialog
    // is given.
    QString chosen = selected_filter ? platform_file_filter(*selected_filter) : QString();
    const QString name = dialog(parent, caption, directory, platform_file_filter(filter),
                                selected_filter ? &chosen : nullptr, options);
    if (selected_filter)
        *selected_filter = caller_file_filter(filter, chosen);
    return name;
}

QString real_get_save_file_name(QWidget* parent, const QString& caption, const QString& directory,
                                const QString& filter, QString* selected_filter, QFileDialog::Options options)
{
    return run_real_dialog(&QFileDialog::getSaveFileName, parent, caption, directory, filter, selected_filter,
                           options);
}

QString real_get_open_file_name(QWidget* parent, const QString& caption, const QString& directory,
                                const QString& filter, QString* selected_filter, QFileDialog::Options options)
{
    return run_real_dialog(&QFileDialog::getOpenFileName, parent, caption, directory, filter, selected_filter,
                           options);
}

FileNameDialog& save_dialog()
{
    static FileNameDialog dialog = &real_get_save_file_name;
    return dialog;
}

// False once a test replaced the save dialog.
bool& real_save_dialog()
{
    // Kept in step with save_dialog() by set_save_file_name_dialog(), which is the place that
    // writes it.
    static bool real = true;
    return real;
}

FileNameDialog& open_dialog()
{
    static FileNameDialog dialog = &real_get_open_file_name;
    return dialog;
}

DirectoryDialog& directory_dialog()
{
    // A directory dialog has no filters to translate, so Qt's function is stored without a
    // wrapper.
    static DirectoryDialog dialog = &QFileDialog::getExistingDirectory;
    return dialog;
}

// Installs the replacement, or the real function when the replacement is empty, and returns what
// the slot held so that a caller can put it back later.
template <typename Function>
Function replace(Function& slot, Function replacement, Function real)
{
    Function previous = slot;
    slot = replacement ? std::move(replacement) : std::move(real);
    return previous;
}

} // namespace

QString platform_file_filter(const QString& filter)
{
    QStringList entries = filter.split(kFilterSeparator);
    for (QString& entry : entries)
        entry = platform_entry(entry);
    return entries.join(kFilterSeparator);
}

QString caller_file_filter(const QString& filter, const QString& chosen_platform_filter)
{
    // The translation loses the original spelling, so each entry is translated again and compared.
    // The first match wins if two entries end up equal, and a filter that matches none is returned
    // as it came.
    const QStringList entries = filter.split(kFilterSeparator);
    for (const QString& entry : entries)
        if (platform_entry(entry) == chosen_platform_filter)
            return entry;
    return chosen_platform_filter;
}

QString fileDialogGetSaveFileName(QWidget* parent, const QString& caption, const QString& directory,
                                  const QString& filter, QString* selected_filter, QFileDialog::Options options)
{
    // Calls a copy, because a dialog runs its own event loop and the slot could be replaced while
    // the function is still running.
    const FileNameDialog dialog = save_dialog();
    return dialog(parent, caption, directory, filter, selected_filter, options);
}

QString fileDialogGetSaveFileName(QWidget* parent, const QString& caption, const QString& directory,
                                  const QString& filter, const QString& default_suffix)
{
    if (!real_save_dialog())
        return fileDialogGetSaveFileName(parent, caption, directory, filter);
    QFileDialog dialog(parent, caption, directory, platform_file_filter(filter));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // QFileDialog itself adds this suffix to a name typed without one.
    dialog.setDefaultSuffix(default_suffix);
    // value(0) gives an empty string for an empty list, so the caller sees the same result as for
    // a cancelled dialog.
    return dialog.exec() == QDialog::Accepted ? dialog.selectedFiles().value(0) : QString();
}

QString fileDialogGetSaveFileName(QWidget* parent, const QString& caption, const QString& directory,
                                  const QString& filter, QString* selected_filter,
                                  const std::function<QString(const QString& filter)>& suffix_for_filter,
                                  QFileDialog::Options options)
{
    if (!real_save_dialog())
        return fileDialogGetSaveFileName(parent, caption, directory, filter, selected_filter, options);
    QFileDialog dialog(parent, caption, directory, platform_file_filter(filter));
    // Qt expects the options before other properties are changed, since they can decide whether
    // the native dialog is used.
    dialog.setOptions(options);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // suffix_for_filter is given the caller's spelling of the filter, so it can compare against
    // the entries the caller passed in.
    const auto suffix_for = [&](const QString& chosen) { return suffix_for_filter(caller_file_filter(filter, chosen)); };
    // filterSelected reports later choices only, so the suffix for the initial filter has to be
    // set here.
    dialog.setDefaultSuffix(suffix_for(dialog.selectedNameFilter()));
    // The lambda refers to locals of this function, which is sound because the dialog that sends
    // the signal is a local too and runs only inside exec() below.
    QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog,
                     [&](const QString& chosen) { dialog.setDefaultSuffix(suffix_for(chosen)); });
    // Leaves before the assignment below, so a cancelled dialog does not change *selected_filter.
    if (dialog.exec() != QDialog::Accepted)
        return QString();
    if (selected_filter)
        *selected_filter = caller_file_filter(filter, dialog.selectedNameFilter());
    return dialog.selectedFiles().value(0);
}

QString fileDialogGetOpenFileName(QWidget* parent, const QString& caption, const QString& directory,
                                  const QString& filter, QString* selected_filter, QFileDialog::Options options)
{
    const FileNameDialog dialog = open_dialog();
    return dialog(parent, caption, directory, filter, selected_filter, options);
}

QString fileDialogGetExistingDirectory(QWidget* parent, const QString& caption, const QString& directory,
                                       QFileDialog::Options options)
{
    const DirectoryDialog dialog = directory_dialog();
    return dialog(parent, caption, directory, options);
}

FileNameDialog set_save_file_name_dialog(FileNameDialog dialog)
{
    using RealDialog = decltype(&QFileDialog::getSaveFileName);
    const RealDialog* real = dialog.target<RealDialog>();
    real_save_dialog() = !dialog || (real && (*real == &QFileDialog::getSaveFileName || *real == &real_get_save_file_name));
    return replace(save_dialog(), std::move(dialog), FileNameDialog(&real_get_save_file_name));
}

// Needs no flag like the save dialog's, because opening goes through the slot in every case.
FileNameDialog set_open_file_name_dialog(FileNameDialog dialog)
{
    return replace(open_dialog(), std::move(dialog), FileNameDialog(&real_get_open_file_name));
}

DirectoryDialog set_existing_directory_dialog(DirectoryDialog dialog)
{
    return replace(directory_dialog(), std::move(dialog), DirectoryDialog(&QFileDialog::getExistingDirectory));
}
