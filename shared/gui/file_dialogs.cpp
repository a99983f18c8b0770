#include "shared/gui/file_dialogs.h"

namespace {

FileNameDialog& save_dialog()
{
    static FileNameDialog dialog = &QFileDialog::getSaveFileName;
    return dialog;
}

// False once a test replaced the save dialog.
bool& real_save_dialog()
{
    static bool real = true;
    return real;
}

FileNameDialog& open_dialog()
{
    static FileNameDialog dialog = &QFileDialog::getOpenFileName;
    return dialog;
}

DirectoryDialog& directory_dialog()
{
    static DirectoryDialog dialog = &QFileDialog::getExistingDirectory;
    return dialog;
}

template <typename Function>
Function replace(Function& slot, Function replacement, Function real)
{
    Function previous = slot;
    slot = replacement ? std::move(replacement) : std::move(real);
    return previous;
}

} // namespace

QString fileDialogGetSaveFileName(QWidget* parent, const QString& caption, const QString& directory,
                                  const QString& filter, QString* selected_filter, QFileDialog::Options options)
{
    const FileNameDialog dialog = save_dialog();
    return dialog(parent, caption, directory, filter, selected_filter, options);
}

QString fileDialogGetSaveFileName(QWidget* parent, const QString& caption, const QString& directory,
                                  const QString& filter, const QString& default_suffix)
{
    if (!real_save_dialog())
        return fileDialogGetSaveFileName(parent, caption, directory, filter);
    QFileDialog dialog(parent, caption, directory, filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(default_suffix);
    return dialog.exec() == QDialog::Accepted ? dialog.selectedFiles().value(0) : QString();
}

QString fileDialogGetSaveFileName(QWidget* parent, const QString& caption, const QString& directory,
                                  const QString& filter, QString* selected_filter,
                                  const std::function<QString(const QString& filter)>& suffix_for_filter)
{
    if (!real_save_dialog())
        return fileDialogGetSaveFileName(parent, caption, directory, filter, selected_filter);
    QFileDialog dialog(parent, caption, directory, filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(suffix_for_filter(dialog.selectedNameFilter()));
    QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog,
                     [&](const QString& chosen) { dialog.setDefaultSuffix(suffix_for_filter(chosen)); });
    if (dialog.exec() != QDialog::Accepted)
        return QString();
    if (selected_filter)
        *selected_filter = dialog.selectedNameFilter();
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
    real_save_dialog() = !dialog || (real && *real == &QFileDialog::getSaveFileName);
    return replace(save_dialog(), std::move(dialog), FileNameDialog(&QFileDialog::getSaveFileName));
}

FileNameDialog set_open_file_name_dialog(FileNameDialog dialog)
{
    return replace(open_dialog(), std::move(dialog), FileNameDialog(&QFileDialog::getOpenFileName));
}

DirectoryDialog set_existing_directory_dialog(DirectoryDialog dialog)
{
    return replace(directory_dialog(), std::move(dialog), DirectoryDialog(&QFileDialog::getExistingDirectory));
}
