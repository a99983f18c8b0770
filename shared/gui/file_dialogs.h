#pragma once
// Every window asks for file and folder names through these three functions. They forward
// to QFileDialog unchanged; tests replace them so no dialog ever opens.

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
                                  const std::function<QString(const QString& filter)>& suffix_for_filter);
QString fileDialogGetOpenFileName(QWidget* parent, const QString& caption, const QString& directory,
                                  const QString& filter, QString* selected_filter = nullptr,
                                  QFileDialog::Options options = QFileDialog::Options());
QString fileDialogGetExistingDirectory(QWidget* parent, const QString& caption, const QString& directory,
                                       QFileDialog::Options options = QFileDialog::ShowDirsOnly);

using FileNameDialog = std::function<QString(QWidget* parent, const QString& caption, const QString& directory,
                                             const QString& filter, QString* selected_filter,
                                             QFileDialog::Options options)>;
using DirectoryDialog = std::function<QString(QWidget* parent, const QString& caption, const QString& directory,
                                              QFileDialog::Options options)>;

// Each returns the previous function; an empty function brings QFileDialog's back.
FileNameDialog set_save_file_name_dialog(FileNameDialog dialog);
FileNameDialog set_open_file_name_dialog(FileNameDialog dialog);
DirectoryDialog set_existing_directory_dialog(DirectoryDialog dialog);
