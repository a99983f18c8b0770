#pragma once
// A tester results file shown in a tree of the stored-trace viewer: the results are read
// and checked first, so a damaged file is refused before anything is shown.

#include <QString>

#include <memory>

class QObject;
class QTreeView;
class QWidget;

namespace tst {

// Reads `file`, puts its results into `tree` (model and delegate) and returns what must
// live as long as the tree shows them. Throws std::runtime_error with the user's text
// when the file cannot be read or is damaged; the tree is then left untouched.
std::unique_ptr<QObject> showResultsInTree(const QString& file, QTreeView* tree, QWidget* owner);

} // namespace tst
