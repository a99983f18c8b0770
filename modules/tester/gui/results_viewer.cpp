#include "modules/tester/gui/results_viewer.h"

#include "modules/tester/control/tst_files.h"
#include "modules/tester/gui/results_delegate.h"
#include "modules/tester/gui/results_model.h"
#include "modules/tester/model/result_records.h"

#include <QPointer>
#include <QTreeView>

namespace tst {

namespace {

constexpr int kColumn0 = 180;

// Holds the results; the model and delegate are its children and go after them.
class ShownResults : public QObject {
public:
    explicit ShownResults(QTreeView* tree) : tree_(tree) {}
    ~ShownResults() override
    {
        if (tree_)
            tree_->setModel(nullptr);
    }

    Tester::ResSer results;

private:
    QPointer<QTreeView> tree_;
};

} // namespace

std::unique_ptr<QObject> showResultsInTree(const QString& file, QTreeView* tree, QWidget*)
{
    auto shown = std::make_unique<ShownResults>(tree);
    loadResults(shown->results, file); // throws for a missing or damaged file
    shown->results.bindToFrame();
    auto* model = new results::Model(shown.get(), &shown->results);
    tree->setModel(model);
    tree->setItemDelegate(new results::Delegate(&shown->results, shown.get(), 34, 30));
    results::keepFirstColumnFitted(tree, kColumn0, shown.get());
    return shown;
}

} // namespace tst
