#pragma once
// Which project file start-up opens when no temporary project is asked for.

#include <QString>

class Options;
class QSettings;

// The option "workspace" (also "-c"), else the project remembered under the settings key
// "project", else "default.mkows". A relative name is taken in the folder of "workdir"
// when given, else in the data folder, never in the current folder; that folder is
// created when missing.
QString choose_project_file(const Options& options, QSettings& settings);
// The same file without creating any folder, for a look before start-up.
QString project_file_named(const Options& options, QSettings& settings);

// `name` when absolute, else `name` inside `base_folder`, which is created first with
// its parents. A base that is empty or cannot be created counts as the root folder.
QString absolute_project_file(const QString& name, const QString& base_folder);
