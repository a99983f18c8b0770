#pragma once
// Every window asks for file and folder names through these three functions. They forward
// to QFileDialog; tests replace them so no dialog ever opens. The filters keep the
// program's texts: "Все файлы (*.*)" is given to the real dialogs as "*" (on Linux "*.*"
// would hide names without a dot), and the chosen filter comes back in the caller's text.

#include <QFileDialog>
#include <QString>

#include <functional>

QString fileDialogGetSaveFileName(QWidget* parent, const QString& caption, const QString& directory,
                                  const QString& filter, QString* selected_filter = nullptr,
                                  QFileDialog::Options options = QFileDialog::Options());
// The same with a default suffix ("mkows", without the point) that the dialog appends to
// a name without one, so that its overwrite question covers the final name.
QString fileDialogGetSaveFileName(QWidget* parent, const QString& caption, const QString& directory,
                                  const QString& filter, const QString& default_suffix);
// The same with a choice of filters: the default suffix follows the chosen filter
// (suffix_for_filter gives it), and the chosen filter is returned in selected_filter.
QString fileDialogGetSaveFileName(QWidget* parent, const QString& caption, const QString& directory,
                                  const QString& filter, QString* selected_filter,
                                  const std::function<QString(const QString& filter)>& suffix_for_filter,
                                  QFileDialog::Options options = QFileDialog::Options());
QString fileDialogGetOpenFileName(QWidget* parent, const QString& caption, const QString& directory,
                                  const QString& filter, QString* selected_filter = nullptr,
                                  QFileDialog::Options options = QFileDialog::Options());
QString fileDialogGetExistingDirectory(QWidget* parent, const QString& caption, const QString& directory,
                                       QFileDialog::Options options = QFileDialog::ShowDirsOnly);

// The filter list as the real dialogs get it: the pattern "*.*" becomes "*".
QString platform_file_filter(const QString& filter);
// The caller's filter for the one a real dialog returned from platform_file_filter(filter).
QString caller_file_filter(const QString& filter, const QString& chosen_platform_filter);

using FileNameDialog = std::function<QString(QWidget* parent, const QString& caption, const QString& directory,
                                             const QString& filter, QString* selected_filter,
                                             QFileDialog::Options options)>;
using DirectoryDialog = std::function<QString(QWidget* parent, const QString& caption, const QString& directory,
                                              QFileDialog::Options options)>;

// Each returns the previous function; an empty function brings QFileDialog's back.
FileNameDialog set_save_file_name_dialog(FileNameDialog dialog);
FileNameDialog set_open_file_name_dialog(FileNameDialog dialog);
DirectoryDialog set_existing_directory_dialog(DirectoryDialog dialog);
