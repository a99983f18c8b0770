/*
 * Builds the tester window and wires its two trees, the program and the results, to the editing
 * pages and the device commands. A selection travels from a view's selection model to the tree's
 * model, from there to the window's currentChanged signal and on to the pages; setCurrentItem
 * takes the opposite way. The models point straight into the control's configuration, so a
 * replaced frame or result set has to be followed by a resync. The form is first enlarged and laid
 * out, and its size is fixed only afterwards.
 */
#include "modules/tester/gui/tst_window.h"

#include "framework/core/MKOApplication.h"
#include "framework/core/device_commands.h"
#include "framework/core/device_info.h"
#include "framework/gui/gui_resources.h"
#include "modules/tester/control/tst_ctl.h"
#include "modules/tester/engine/wg_engine.h"
#include "modules/tester/gui/editors/tst_block_edit.h"
#include "modules/tester/gui/results_delegate.h"
#include "modules/tester/gui/tree_delegate.h"
#include "modules/tester/model/tst_config.h"

#include <QHeaderView>
#include <QIcon>
#include <QRegularExpressionValidator>
#include <QTimer>
#include <QVBoxLayout>

namespace {

constexpr int kTreeBlockWidth = 28;
constexpr int kTreeItemWidth = 25;
constexpr int kResultsFirstWidth = 34;
constexpr int kResultsWidth = 30;
// The results' first column is never narrower than this, however short its entries.
constexpr int kResultsColumn0 = 180;
// Position of the page that exists only in the detailed user level; the pages before it hold
// positions 0 to 3.
constexpr int kAddingTab = 4;

} // namespace

TstWindow::TstWindow(TstCtl* control)
    : DeviceWindow(control), settings_(QStringLiteral("module/tester/"), *mko::core::application().settings())
{
    init_gui_resources(); // the item and run/stop buttons' icons
    setupUi(this);
    fitWordEditor();
    layOutBlockPage();
    TstConfig* config = control->tstConfig();
    // The frame itself is current until a row is chosen, matching what the tree model reports for
    // no row.
    current_ = Tester::ComplexIndex(&config->frame);

    tree_model_ = new tst::tree::Model(this, &config->frame);
    // setModel gives the view a new selection model, so connectTreeSelection can only be called
    // after it.
    tree->setModel(tree_model_);
    tree->header()->hide();
    tree->setItemDelegate(new tst::tree::Delegate(this, kTreeBlockWidth, kTreeItemWidth));

    results_model_ = new tst::results::Model(this, &config->results);
    ViewRes->setModel(results_model_);
    ViewRes->setItemDelegate(new tst::results::Delegate(&config->results, this, kResultsFirstWidth, kResultsWidth));
    tst::results::keepFirstColumnFitted(ViewRes, kResultsColumn0, this);
    ViewRes->setAllColumnsShowFocus(true);

    using Self = TstWindow;
    connect(this, &Self::beginInsert, results_model_, &tst::results::Model::notifyInsBegin);
    connect(this, &Self::endInsert, results_model_, &tst::results::Model::notifyInsEnd);
    connectTreeSelection();
    // The model's signal is passed on as the window's own, so that the pages need to know the
    // window alone. Qt calls slots in the order they were connected: onCurrentChanged runs before
    // the block editor, which addBlockEditor connects further down.
    connect(tree_model_, QOverload<Tester::ComplexIndex>::of(&tst::tree::Model::currentChanged), this,
            QOverload<Tester::ComplexIndex>::of(&Self::currentChanged));
    connect(this, QOverload<Tester::ComplexIndex>::of(&Self::currentChanged), this,
            QOverload<Tester::ComplexIndex>::of(&Self::onCurrentChanged));
    connect(tree, &QTreeView::collapsed, this, &Self::onTreeCollapsed);
    connect(this, QOverload<Tester::ComplexIndex>::of(&Self::setCurrentItem), tree_model_,
            QOverload<Tester::ComplexIndex>::of(&tst::tree::Model::setCurrentIndex));
    connectResultsSelection();
    connect(results_model_, QOverload<Tester::ATF_BaseType*>::of(&tst::results::Model::currentChanged), this,
            QOverload<Tester::ATF_BaseType*>::of(&Self::currentChanged));
    connect(this, QOverload<Tester::ATF_BaseType*>::of(&Self::currentChanged), this,
            QOverload<Tester::ATF_BaseType*>::of(&Self::onCurrentChanged));
    connect(ViewRes, &QTreeView::collapsed, this, &Self::onTreeCollapsed);
    connect(this, QOverload<Tester::ATF_BaseType*>::of(&Self::setCurrentItem), results_model_,
            QOverload<Tester::ATF_BaseType*>::of(&tst::results::Model::setCurrentIndex));
    block_edit_ = addBlockEditor();
    connect(wordEdit, &WordContentEdit::valueModified, this, &Self::onWordContentEdit);
    connect(wordErrPresent, &QCheckBox::clicked, this, &Self::onOutWordErrorPresentClicked);
    connect(wordErrEdit, &TesterErrEdit::valueChanged, this, &Self::onOutWordErrorEdit);
    connect(rbSyncCmd, &QRadioButton::clicked, this, &Self::onWordSyncChanged);
    connect(rbSyncData, &QRadioButton::clicked, this, &Self::onWordSyncChanged);
    connect(btnDelete, &QToolButton::clicked, this, &Self::deleteItem);
    connect(btnCopy, &QToolButton::clicked, this, &Self::copyItem);
    connect(btnPaste, &QToolButton::clicked, this, &Self::pasteItem);
    connect(btnUp, &QToolButton::clicked, this, &Self::moveItemUp);
    connect(btnDown, &QToolButton::clicked, this, &Self::moveItemDown);
    connect(devWinBottomPanel, &DevWinBottomPanel::modeChanged, this, &Self::changeUserLevel);
    // The window does the work of these buttons itself, after the device command's checks
    // (a script holding the device).
    mko::core::DeviceCommands* commands = control_->info->commands();
    // Wraps a slot so that the command decides whether it runs. The returned function copies the
    // command and the slot pointer, because it is called long after the constructor has ended.
    const auto after_checks = [this](mko::core::DeviceCommand* command, void (Self::*slot)()) {
        return [this, command, slot] { command->exec_by_hand([this, slot] { (this->*slot)(); }); };
    };
    connect(devWinBottomPanel, &DevWinBottomPanel::import, this, after_checks(commands->import_command(), &Self::import));
    connect(devWinBottomPanel, &DevWinBottomPanel::Export, this, after_checks(commands->export_command(), &Self::Export));
    connect(devWinBottomPanel, &DevWinBottomPanel::switchOff, this,
            after_checks(commands->switch_off_command(), &Self::switchOff));
    // Closing goes straight to the widget, without a device command's checks.
    connect(devWinBottomPanel, &DevWinBottomPanel::closeWin, this, &QWidget::close);
    connect(msgOverlay, &QCheckBox::stateChanged, this, &Self::imposeCheck);
    // The casts give the list one element type; the loop could not deduce it from a mix of line
    // edit classes.
    for (QLineEdit* edit : {static_cast<QLineEdit*>(msgTime), specTime, blkTime, static_cast<QLineEdit*>(wrdMask)})
        connect(edit, &QLineEdit::textChanged, this, &Self::treeSetMsgTime);
    // A block's time is whole microseconds: a sign, a fraction or more digits than a time
    // holds cannot be typed. A control message's time may be typed as a real number with a
    // sign, of which the whole part is kept (12.7 is 12, -3.9 is -3, which is below the
    // shortest time, 0). Either field shows the time kept once its edit ends.
    blkTime->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("^[0-9]{0,10}$")), blkTime));
    specTime->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("^-?[0-9]{0,10}(\\.[0-9]*)?$")), specTime));
    // Both patterns accept an empty text, so an emptied field still reports the end of its edit;
    // QLineEdit holds that signal back while its validator refuses the text.
    for (QLineEdit* edit : {specTime, blkTime})
        connect(edit, &QLineEdit::editingFinished, this, &Self::showKeptTime);
    connect(timeOut, &QCheckBox::stateChanged, this, &Self::treeSetMsg);
    for (QRadioButton* channel : {blkA, blkB, blkAny})
        connect(channel, &QRadioButton::toggled, this, &Self::treeSetBlkCh);
    // The order of these two connections is the order of the calls: SwTemplReact has finished when
    // TemplReact runs.
    connect(blkRes, &QCheckBox::stateChanged, this, &Self::SwTemplReact);
    connect(blkRes, &QCheckBox::stateChanged, this, &Self::TemplReact);
    // clicked, unlike toggled, is not raised by setChecked, so choosing a button from code does
    // not start TemplReact.
    for (QRadioButton* check : {blkResponse, blkTemplate, blkNoResponse})
        connect(check, &QRadioButton::clicked, this, &Self::TemplReact);
    connect(chb_maskEnable, &QCheckBox::stateChanged, this, &Self::treeSetMsg);
    connect(wrdMask, &QLineEdit::textChanged, this, &Self::treeSet);
    connect(tabs, &QTabWidget::currentChanged, this, &Self::currentTabChanged);
    connect(RunBut, &QPushButton::clicked, this, after_checks(commands->run_command(), &Self::run));
    connect(StopBut, &QPushButton::clicked, this, after_checks(commands->stop_command(), &Self::stop));

    btnDelete->setIcon(QIcon(QStringLiteral(":/icon/item/manip/delete")));
    btnCopy->setIcon(QIcon(QStringLiteral(":/icon/item/manip/copy")));
    btnPaste->setIcon(QIcon(QStringLiteral(":/icon/item/manip/paste")));
    btnUp->setIcon(QIcon(QStringLiteral(":/icon/item/row/up")));
    btnDown->setIcon(QIcon(QStringLiteral(":/icon/item/row/down")));
    RunBut->setIcon(QIcon(QStringLiteral(":/icon/verb/run")));
    StopBut->setIcon(QIcon(QStringLiteral(":/icon/verb/stop")));
    // Freezes the size that fitWordEditor may have enlarged; any growth must happen before this
    // line.
    setFixedSize(size());
    tabs->setCurrentWidget(tab_Add);
    blkResponse->setChecked(true);
    blkResponse->setEnabled(false);
    blkTemplate->setEnabled(false);
    blkNoResponse->setEnabled(false);
    updateRunState(false);
    results_ = &config->results;
    // The window opens in the brief user level.
    tabs->removeTab(kAddingTab);
    // The timer is only prepared here, with a period of 300 ms; the constructor does not start it.
    poll_timer_ = new QTimer(this);
    poll_timer_->setInterval(300);
    connect(poll_timer_, &QTimer::timeout, this, &Self::timeUpdt);
    templ_react_on_ = true;
    updateImportExport();

    // The models keep pointing at the same frame and results objects, whose content is exchanged
    // underneath them, so their views must be told.
    connect(control, &TstCtl::frameReplaced, this, &Self::resyncTree);
    connect(control, &TstCtl::resultsReplaced, this, &Self::resyncResults);
    updateWindowTitle();
}

// The word editor sits in a layout of "Содержимое слова". Where this system's fonts make it
// larger than the box drawn for it, the box grows to hold it whole, and the editor pages, the
// tabs and the window grow by what each then lacks; the other pages keep their places.
void TstWindow::fitWordEditor()
{
    auto* column = new QVBoxLayout(boxWordContent);
    column->addWidget(wordEdit);
    // Takes the larger of the two in each direction, so the box never shrinks: a needed 300 by 180
    // against a drawn 280 by 200 gives 300 by 200.
    const QSize need = boxWordContent->minimumSizeHint().expandedTo(boxWordContent->size());
    boxWordContent->resize(need);
    const QRect box = boxWordContent->geometry(); // within page_Word, which fills stk_Edit
    // QRect's right() and bottom() name the last pixel inside, hence the + 1. A box ending at
    // pixel 329 in a stack 320 wide lacks 10; a direction with room to spare comes out negative
    // and is raised to 0.
    const QSize lack = QSize(box.right() + 1 - stk_Edit->width(), box.bottom() + 1 - stk_Edit->height())
                           .expandedTo(QSize(0, 0));
    if (lack.isNull())
        return;
    stk_Edit->resize(stk_Edit->size() + lack);
    tabs->resize(tabs->size() + lack);
    // The tree stands beside the tabs and gains height only; the bottom panel moves down by the
    // same amount and widens with the window.
    tree->resize(tree->width(), tree->height() + lack.height());
    devWinBottomPanel->setGeometry(devWinBottomPanel->geometry().translated(0, lack.height()).adjusted(0, 0, lack.width(), 0));
    resize(size() + lack);
}

// The block page's fixed places were drawn for smaller fonts (the delay's label ran under its
// field, the answer's choices past their box): its rows are laid out, each text whole.
void TstWindow::layOutBlockPage()
{
    // The check box keeps its place while hidden (a generated block), so the label stays put.
    QSizePolicy keepPlace = timeOut->sizePolicy();
    keepPlace.setRetainSizeWhenHidden(true);
    timeOut->setSizePolicy(keepPlace);
    // Created without a parent; addLayout below hands it to the page's layout, which then owns it.
    auto* delay = new QHBoxLayout;
    // The list type is spelled out because the parts are of different widget classes.
    for (QWidget* part : std::initializer_list<QWidget*>{timeOut, label_4, blkTime, label_5})
        delay->addWidget(part);
    delay->addStretch();

    auto* channels = new QHBoxLayout(groupBox);
    for (QWidget* channel : std::initializer_list<QWidget*>{blkA, blkB, blkAny})
        channels->addWidget(channel);
    channels->addStretch();

    auto* answer = new QVBoxLayout(blkgroupBox);
    answer->addWidget(blkRes);
    // Despite its name, verticalLayout is a widget with a layout of its own, so it is added as a
    // widget and its margins are set on that inner layout.
    answer->addWidget(verticalLayout); // the three choices, indented below the check box
    verticalLayout->layout()->setContentsMargins(20, 0, 0, 0);

    auto* page = new QVBoxLayout(page_Block);
    page->setContentsMargins(20, 20, 20, 20);
    page->addWidget(label);
    page->addWidget(line);
    page->addLayout(delay);
    page->addWidget(groupBox);
    page->addWidget(blkgroupBox);
    page->addStretch();
    // Pins the line to the width it had in the form; the column would otherwise stretch it across
    // the page.
    line->setFixedWidth(line->width());
}

// The block editor fills the first tab and follows the current element; it announces the
// messages it adds so the tree shows them.
TstBlockEdit* TstWindow::addBlockEditor()
{
    auto* box = new QVBoxLayout(tab_Add);
    box->setSpacing(0);
    box->setContentsMargins(0, 0, 0, 0);
    auto* editor = new TstBlockEdit(tab_Add, &frame());
    // With its size hint ignored, the editor takes whatever room the tab has and cannot force the
    // fixed window to grow.
    editor->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    box->addWidget(editor);
    editor->resize(tab_Add->size());
    editor->move(0, 0);
    connect(this, QOverload<Tester::ComplexIndex>::of(&TstWindow::currentChanged), editor,
            &TstBlockEdit::currentChanged);
    // The start of an insertion goes through the window, while its end reaches the tree model
    // first and the window second. By the time endInsertBlock_notified runs, the tree already has
    // the new row and has dealt with its selection.
    connect(editor, &TstBlockEdit::beginInsert, this, &TstWindow::beginInsertBlock);
    connect(editor, &TstBlockEdit::endInsert, tree_model_, &tst::tree::Model::notifyInsEnd);
    connect(editor, &TstBlockEdit::endInsert, this, &TstWindow::endInsertBlock_notified);
    connect(editor, &TstBlockEdit::swEdit, this, &TstWindow::switchEditor);
    return editor;
}

TstWindow::~TstWindow()
{
    // The views go before the models they show.
    tree->setModel(nullptr);
    ViewRes->setModel(nullptr);
}

TstCtl* TstWindow::tstControl() const
{
    // The cast holds because the constructor accepts nothing but a TstCtl and passes it to the
    // base class.
    return static_cast<TstCtl*>(control_);
}

Tester::SFrame& TstWindow::frame() const
{
    return tstControl()->tstConfig()->frame;
}

int TstWindow::messageCount() const
{
    return frame().childCount();
}

void TstWindow::connectTreeSelection()
{
    // Must be called again whenever the view gets another selection model. The old links are cut
    // first, since a repeated call on the same selection model would otherwise report each change
    // twice. On the first call the handles are empty and disconnect does nothing.
    for (QMetaObject::Connection& old : tree_selection_)
        disconnect(old);
    QItemSelectionModel* selection = tree->selectionModel();
    tree_selection_[0] = connect(selection, &QItemSelectionModel::currentChanged, tree_model_,
                                 QOverload<const QModelIndex&, const QModelIndex&>::of(&tst::tree::Model::currentChanged));
    // The two links form a circle, view to model and model to view. It comes to rest because the
    // selection model announces a change only when the current index really differs.
    tree_selection_[1] = connect(tree_model_, QOverload<const QModelIndex&, QItemSelectionModel::SelectionFlags>::of(
                                                  &tst::tree::Model::setCurrentIndex),
                                 selection, &QItemSelectionModel::setCurrentIndex);
}

void TstWindow::connectResultsSelection()
{
    for (QMetaObject::Connection& old : results_selection_)
        disconnect(old);
    QItemSelectionModel* selection = ViewRes->selectionModel();
    // A view without a model has no selection model; the old links are then cut and no new ones
    // are made.
    if (!selection)
        return;
    results_selection_[0] =
        connect(selection, &QItemSelectionModel::currentChanged, results_model_,
                QOverload<const QModelIndex&, const QModelIndex&>::of(&tst::results::Model::currentChanged));
    results_selection_[1] = connect(results_model_,
                                    QOverload<const QModelIndex&, QItemSelectionModel::SelectionFlags>::of(
                                        &tst::results::Model::setCurrentIndex),
                                    selection,
                                    &QItemSelectionModel::setCurrentIndex);
}

void TstWindow::onTreeCollapsed()
{
    // Both trees are checked whichever one collapsed, as one slot serves them both.
    for (QTreeView* view : {tree, ViewRes}) {
        if (!view->model())
            continue;
        const QModelIndex current = view->currentIndex();
        QModelIndex shown = current;
        // An item inside a collapsed branch has no valid rectangle, so the walk climbs to the
        // nearest ancestor that is shown. If a message is collapsed while one of its words is
        // current, the word and its block are passed over and the message becomes current.
        while (shown.isValid() && !view->visualRect(shown).isValid())
            shown = shown.parent();
        // Without a change nothing is set, so a selection outside the collapsed branch stays as it
        // is.
        if (shown != current)
            view->selectionModel()->setCurrentIndex(shown, QItemSelectionModel::ClearAndSelect);
    }
}

void TstWindow::changeUserLevel(DevWinBottomPanel::Mode mode)
{
    if (mode == DevWinBottomPanel::stDETAILED) {
        // Checked first so that a repeated switch to the detailed level does not add the page
        // again. As the last page it lands at kAddingTab.
        if (tabs->indexOf(tab_Adding) < 0)
            tabs->addTab(tab_Adding, tr("Дополнительно"));
    } else if (tabs->count() > kAddingTab) {
        // removeTab takes the page out of the tabs without deleting it, so tab_Adding can be put
        // back later.
        tabs->removeTab(kAddingTab);
    }
}

void TstWindow::dump()
{
    // The engine is given the window's own settings_, which the constructor bound to the
    // module/tester/ prefix.
    guarded([&] { tstControl()->engine()->dump(settings_); });
}
