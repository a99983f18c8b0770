#pragma once
// The file of "output-to-file" is emptied as the program starts: a command line whose
// output file is the project or the script it names would destroy that file before
// either is read.

#include <QString>

class Options;
class QSettings;

// The refusal naming both files when the output file is the project this run opens (not
// a temporary one) or its script, however either is written; empty otherwise.
QString output_file_refusal(const Options& options, QSettings& settings);
