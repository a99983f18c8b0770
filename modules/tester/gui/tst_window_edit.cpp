// The tester window's editing: the current element on the editor pages, the edits the
// pages make, the checks after each edit and the message commands beside the tree.

#include "modules/tester/gui/tst_window.h"

#include "modules/tester/control/tst_ctl.h"
#include "modules/tester/model/program_nodes.h"
#include "modules/tester/rules/frame_rules.h"

#include <QSignalBlocker>

#include <cmath>
#include <type_traits>

using namespace Tester;

namespace {

// Sets a flag for one scope and puts its earlier value back, also on an exception.
class FlagScope {
public:
    // The earlier value is kept because scopes nest: showWordFault sets loading_ again inside the
    // scope onCurrentChanged opened, and its end must leave the flag true for the rest of the
    // load.
    explicit FlagScope(bool& flag) : flag_(flag), before_(flag) { flag_ = true; }
    ~FlagScope() { flag_ = before_; }
    FlagScope(const FlagScope&) = delete;
    FlagScope& operator=(const FlagScope&) = delete;

private:
    // A reference, so the flag has to outlive the scope; the window's own members do.
    bool& flag_;
    bool before_;
};

// The largest time a field takes: the project file keeps the times in signed decimal, and
// a block time shows so, so a larger one would read back as another number.
constexpr qlonglong kLongestTypedTime = INT32_MAX;

// A typed time in microseconds: decimal, 0 when it is not a number; never negative.
uint32_t typedTime(const QString& text)
{
    // Text such as "abc" or "2.9" fails to parse and gives 0, as does "-5". "3000000000" parses
    // and is cut to 2147483647, while a number too long for 64 bits fails to parse and gives 0
    // instead of the cap.
    bool ok = false;
    const qlonglong value = text.trimmed().toLongLong(&ok);
    if (!ok || value < 0)
        return 0;
    return static_cast<uint32_t>(std::min(value, kLongestTypedTime));
}

// A control message's time: a real number truncated toward zero; never negative.
uint32_t typedRealTime(const QString& text)
{
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    // Written as a negated comparison so that a NaN, which compares false with everything, is
    // turned into 0 as well.
    if (!ok || !(value > 0))
        return 0;
    // The cap is applied while the value is still a double, since converting a number beyond the
    // integer's range is undefined. "2.9" gives 2 and "0.5" gives 0.
    return static_cast<uint32_t>(std::min<double>(std::trunc(value), kLongestTypedTime));
}

// Stores a typed delay into a block: its first word's gap, or a monitored block's time-out.
void setBlockTime(BaseType* block, const QString& text)
{
    // Storing a time-out leaves the block's infinity flag alone; that flag belongs to the timeOut
    // box in treeSetMsg. In a generated block whose first child is not a WordGSW the text is
    // dropped.
    if (auto* monitored = dynamic_cast<BlockMonitor*>(block)) {
        monitored->time_out = typedTime(text);
    } else if (auto* generated = dynamic_cast<BlockGenerate*>(block)) {
        if (auto* first = dynamic_cast<WordGSW*>(generated->child(0)))
            first->gap = typedTime(text);
    }
}

} // namespace

// Common path of the pages' edits: find the current element as a T, change it, then run
// onDataChanged. The template is defined in this source file, so it can be used from here alone.
template <class T, class Edit>
void TstWindow::editCurrent(Edit&& edit)
{
    if (loading_)
        return;
    guarded([&] {
        T* item = current_.isValid() ? dynamic_cast<T*>(current_.item()) : nullptr;
        if (!item)
            return;
        // An `edit` without a return value counts as a change each time; one that returns bool can
        // report that nothing was changed or that another slot has already run the checks.
        if constexpr (std::is_void_v<std::invoke_result_t<Edit, T&>>) {
            edit(*item);
        } else if (!edit(*item)) {
            return;
        }
        onDataChanged();
    });
}

// Makes an element current and shows it. The call at the end of selectMessageAt comes through here
// too, so it must be made with restructuring_ already restored, or it would be ignored.
void TstWindow::onCurrentChanged(ComplexIndex current)
{
    if (restructuring_ || !current.isValid())
        return;
    guarded([&] {
        current_ = current;
        btnDelete->setEnabled(current_.item()->level == MessageLevel);
        // The fault controls start disabled; loadElement turns them on again for a generated word,
        // so they stay off for other elements.
        wordErrEdit->setEnabled(false);
        wordErrPresent->setEnabled(false);
        {
            // Covers both calls, because setting the widgets can emit the same signals as typing
            // and would otherwise write half-loaded values into the element. The checks at the end
            // of updateEditor still run, as they do not look at loading_.
            FlagScope loading(loading_);
            loadElement();
            updateEditor();
        }
        // The checks inside updateEditor may have removed the last message and left nothing
        // current.
        if (current_.isValid())
            updateRunState(false);
    });
}

// Picks the page by the kind of node. A terminal message also has the message level, so it must be
// asked for before the plain message case, or it would get the wrong page. What matches no case,
// such as the frame itself, shows the empty page.
void TstWindow::loadElement()
{
    BaseType* node = current_.item();
    if (auto* word = dynamic_cast<SWord*>(node)) {
        stk_Edit->setCurrentWidget(page_Word);
        wordEdit->setValue(word->value);
        wordEdit->setEnabled(true);
        auto* generated = dynamic_cast<WordGSW*>(node);
        wordErrPresent->setEnabled(generated != nullptr);
        wordErrPresent->setChecked(generated && generated->error);
        showWordFault(generated && generated->error);
        rbSyncCmd->setChecked(word->sync == Com_StatWord);
        rbSyncData->setChecked(word->sync == DataWord);
        rbSyncCmd->setEnabled(true);
        rbSyncData->setEnabled(true);
        // A word that is not a WordGSW is treated as monitored: it has no fault to set but may
        // have a mask, so the mask controls appear for it alone.
        const bool monitored = generated == nullptr;
        labelMask->setVisible(monitored);
        chb_maskEnable->setVisible(monitored);
        wrdMask->setVisible(monitored);
        if (auto* monitoredWord = dynamic_cast<WordMon*>(node)) {
            wrdMask->setValue(monitoredWord->mask);
            // A zero mask stands for "no mask": the box is clear and the field disabled.
            // updateEditor keeps the same rule by putting 0 into the field when the box is
            // cleared.
            chb_maskEnable->setChecked(monitoredWord->mask != 0);
            wrdMask->setEnabled(monitoredWord->mask != 0);
        }
        wordEdit->setFieldTabsDisabled(word->sync == DataWord);
    } else if (node->level == BlockLevel) {
        stk_Edit->setCurrentWidget(page_Block);
        UpdtReact();
    } else if (current_.asMessageTerminal()) {
        stk_Edit->setCurrentWidget(page_Spec);
    } else if (node->level == MessageLevel) {
        stk_Edit->setCurrentWidget(page_Message);
    } else {
        stk_Edit->setCurrentWidget(page_Empty);
    }
}

// The fault tab of a generated word: enabled with the word's fault when it has one.
void TstWindow::showWordFault(bool shown)
{
    wordErrEdit->setEnabled(shown);
    // Without a generated word the editor gets a default ErrorDefWidget, so no fault of an earlier
    // word stays on show.
    WordGSW* word = current_.isValid() ? current_.asWordGSW() : nullptr;
    FrameRules rules;
    // Showing is no edit: what the editor emits meanwhile is not written. A fault it does
    // not offer (a file's 17-19) shows with the editor's controls off.
    FlagScope loading(loading_);
    wordErrEdit->setValue(word ? rules.toWidget(word->error_def) : ErrorDefWidget());
}

void TstWindow::setChannelButtons(int channel)
{
    // Signals are blocked since this only shows a channel: treeSetBlkCh calls it in the middle of
    // an edit and must not be entered again by the buttons it corrects.
    const QSignalBlocker a(blkA), b(blkB), anyChannel(blkAny);
    switch (channel) {
    case A: blkA->setChecked(true); break;
    case B: blkB->setChecked(true); break;
    case any: blkAny->setChecked(true); break;
    // Another channel value leaves the buttons as they were.
    default: break;
    }
}

// Brings the open page in line with the current element and then runs the checks, so even a plain
// refresh can correct or remove messages. Callers must look at current_ again afterwards. It is
// also called outside a load, where loading_ is false and does not hold back the widgets' signals.
void TstWindow::updateEditor()
{
    guarded([&] {
        BaseType* node = current_.item();
        if (!current_.isValid()) {
            onDataChanged();
            return;
        }
        const FrameRules rules;
        if (current_.asWordMon()) {
            if (chb_maskEnable->isChecked()) {
                wrdMask->setEnabled(true);
                wrdMask->update();
            } else {
                wrdMask->setEnabled(false);
                wrdMask->setValue(0);
            }
        } else if (SBlock* block = current_.asBlock()) {
            // Channel "any", the judging of the answer and the time-out exist for monitored
            // blocks; a generated block hides them all.
            const bool monitored = current_.asBlockMonitor() != nullptr;
            for (QWidget* widget : std::initializer_list<QWidget*>{blkAny, blkRes, blkgroupBox, blkResponse, blkTemplate,
                                                                   blkNoResponse, timeOut})
                widget->setVisible(monitored);
            if (BlockMonitor* watched = current_.asBlockMonitor()) {
                // A block that waits without limit has no time to edit, so its field is off and
                // the timeOut box clear; the stored time_out is kept.
                blkTime->setEnabled(!watched->infinity);
                timeOut->setChecked(!watched->infinity);
                UpdtReact();
            } else {
                blkTime->setEnabled(true);
            }
            blkTime->setText(QString::number(static_cast<int>(rules.blockTime(block))));
            setChannelButtons(block->channel);
        } else if (current_.asMessageUsual() || current_.asMessageFree()) {
            msgTime->setText(QString::number(rules.messageTime(node)));
            // loading_ does not cover a call from switchEditor, so without the blocker ticking the
            // box here could run imposeCheck and change the frame.
            const QSignalBlocker quiet(msgOverlay);
            msgOverlay->setChecked(rules.startsOverlaid(node));
        } else if (MessageTerminal* terminal = current_.asMessageTerminal()) {
            specTime->setText(QString::number(terminal->time));
            // The time of a terminal whose code is Loop is shown but cannot be edited.
            specTime->setEnabled(terminal->code != Loop);
        }
        onDataChanged();
    });
}

// The end of a time's edit: the field shows what the element keeps (a time beyond the
// largest one reads as that one).
void TstWindow::showKeptTime()
{
    // Typing 3000000000 stores 2147483647, and this puts the stored number into the field. The
    // signals are blocked so that the correction is not taken as another edit.
    guarded([&] {
        if (SBlock* block = current_.asBlock()) {
            const QSignalBlocker quiet(blkTime);
            blkTime->setText(QString::number(static_cast<int>(FrameRules().blockTime(block))));
        } else if (MessageTerminal* terminal = current_.asMessageTerminal()) {
            const QSignalBlocker quiet(specTime);
            specTime->setText(QString::number(terminal->time));
        }
    });
}

void TstWindow::onWordContentEdit(quint16 v)
{
    editCurrent<SWord>([&](SWord& word) {
        // The value is stored before the format error is updated, and both precede the checks that
        // editCurrent starts.
        word.value = v;
        checker_.updateFormatError(current_);
    });
}

void TstWindow::onOutWordErrorPresentClicked(bool checked_)
{
    editCurrent<WordGSW>([&](WordGSW& word) {
        // Clearing the box resets the flag and leaves error_def, so ticking it again brings back
        // the same fault.
        word.error = checked_;
        // Comes before the test below because it loads the word's own fault into the editor;
        // value() is then read from what the editor holds after that load.
        showWordFault(checked_);
        // A word without a fault of its own takes the one the editor recalls.
        if (checked_ && word.error_def.detail == None && wordErrEdit->value().detail != None)
            word.error_def = FrameRules().toErrorDef(wordErrEdit->value());
    });
}

void TstWindow::onOutWordErrorEdit(ErrorDefWidget value)
{
    // Replaces the whole fault definition and leaves the word's error flag to the check box.
    editCurrent<WordGSW>([&](WordGSW& word) { word.error_def = FrameRules().toErrorDef(value); });
}

void TstWindow::onWordSyncChanged()
{
    editCurrent<SWord>([&](SWord& word) {
        // rbSyncCmd alone decides: when it is not checked the word becomes a DataWord, without a
        // look at rbSyncData. The sync has to be stored first, as the next two lines work from it.
        word.sync = rbSyncCmd->isChecked() ? Com_StatWord : DataWord;
        wordEdit->setFieldTabsDisabled(word.sync != Com_StatWord);
        checker_.updateFormatError(current_);
    });
}

// Serves the time fields of several pages by the level of the current element. A message passes
// the time to its first block, and a terminal without children keeps it itself. The parsing
// differs: "2.9" gives a terminal 2 but a block 0, since a block's time must be a whole number.
void TstWindow::treeSetMsgTime(const QString& str)
{
    editCurrent<BaseType>([&](BaseType& node) {
        if (node.level == MessageLevel) {
            if (BaseType* first = node.child(0))
                setBlockTime(first, str);
            else if (MessageTerminal* terminal = current_.asMessageTerminal())
                terminal->time = typedRealTime(str);
        } else if (node.level == BlockLevel) {
            setBlockTime(&node, str);
        } else if (WordMon* word = current_.asWordMon()) {
            // For a monitored word the text is not used; the mask is taken from its own field.
            word->mask = static_cast<uint16_t>(wrdMask->value());
        } else {
            return false;
        }
        return true;
    });
}

// The overlay and mask boxes run their own slots (imposeCheck, updateEditor) with the checks.
void TstWindow::treeSetMsg(int)
{
    editCurrent<BaseType>([&](BaseType& node) {
        if (node.level == MessageLevel && node.startsWithGenerate()) {
            msgOverlay->setChecked(checker_.overlayAllowed(node.child(0)));
        } else if (BlockMonitor* block = current_.asBlockMonitor()) {
            // The box means "has a time-out", the inverse of the stored flag. This is the one
            // branch that returns true and so lets editCurrent run the checks.
            block->infinity = !timeOut->isChecked();
            blkTime->setEnabled(timeOut->isChecked());
            return true;
        } else if (current_.asWordMon()) {
            updateEditor();
        }
        return false;
    });
}

void TstWindow::treeSetBlkCh(bool)
{
    // Channel "any" is accepted for a monitored block only. On a generated block of channel A,
    // choosing "any" stores nothing, and setChannelButtons then puts the choice back to A.
    editCurrent<SBlock>([&](SBlock& block) {
        if (blkA->isChecked())
            block.channel = A;
        else if (blkB->isChecked())
            block.channel = B;
        else if (blkAny->isChecked() && current_.asBlockMonitor())
            block.channel = any;
        setChannelButtons(block.channel);
    });
}

void TstWindow::SwTemplReact()
{
    // Enables or disables the three kinds of judgement and writes nothing into the block;
    // TemplReact does the writing.
    if (!current_.isValid() || !current_.asBlockMonitor())
        return;
    const bool judged = blkRes->isChecked();
    blkResponse->setEnabled(judged);
    blkTemplate->setEnabled(judged);
    blkNoResponse->setEnabled(judged);
}

void TstWindow::TemplReact()
{
    // UpdtReact sets the buttons one by one. Without this stop a half-set combination would be
    // written back as the block's check type.
    if (!templ_react_on_)
        return;
    editCurrent<BlockMonitor>([&](BlockMonitor& block) {
        // blkRes outranks the three choices: when it is clear the type is Ignore whichever of them
        // is checked. When it is set and none is checked, the type stays as it was.
        if (!blkRes->isChecked())
            block.check_type = Ignore;
        else if (blkResponse->isChecked())
            block.check_type = Presense;
        else if (blkTemplate->isChecked())
            block.check_type = Structure;
        else if (blkNoResponse->isChecked())
            block.check_type = Absense;
    });
}

void TstWindow::UpdtReact()
{
    if (BlockMonitor* block = current_.isValid() ? current_.asBlockMonitor() : nullptr) {
        // Needed besides loading_, because updateEditor also gets here from switchEditor, outside
        // a load.
        templ_react_on_ = false;
        // Set first so that the three judged types need just their own button; Ignore clears it
        // again and leaves the choice among the three as it was.
        blkRes->setChecked(true);
        switch (block->check_type) {
        case Presense: blkResponse->setChecked(true); break;
        case Structure: blkTemplate->setChecked(true); break;
        case Absense: blkNoResponse->setChecked(true); break;
        case Ignore: blkRes->setChecked(false); break;
        default: break;
        }
        templ_react_on_ = true;
    }
    if (current_.isValid())
        SwTemplReact();
}

void TstWindow::treeSet()
{
    editCurrent<WordMon>([&](WordMon& word) { word.mask = static_cast<uint16_t>(wrdMask->value()); });
}

void TstWindow::switchEditor()
{
    tabs->setCurrentWidget(tab_Edit);
    updateEditor();
}

// Switches the overlay of the current message's first block. The box is the request and
// updateOverlay the judge: a refused tick is undone.
void TstWindow::imposeCheck(int chk)
{
    if (loading_)
        return;
    guarded([&] {
        BaseType* message = current_.isValid() && current_.item()->level == MessageLevel ? current_.item() : nullptr;
        const FrameRules rules;
        if (chk != 0) {
            if (!message || !rules.updateOverlay(message)) {
                msgOverlay->setChecked(false); // comes back here with 0
                // The call made by clearing the box has already reset the flag and run the checks,
                // so nothing remains to do here.
                return;
            }
            // The cast is unchecked and rests on updateOverlay having accepted the message; keep
            // it behind that test.
            auto* first = static_cast<BlockGenerate*>(message->child(0));
            first->overload = true;
            int offset = 0;
            rules.placeOverlay(offset, ComplexIndex(first).previous().item(), first);
        } else if (message) {
            if (auto* first = dynamic_cast<BlockGenerate*>(message->child(0)))
                first->overload = false;
        }
        onDataChanged();
        // Announced after the checks, which may have moved current_ or left nothing current.
        if (current_.isValid())
            emit currentChanged(current_);
    });
}

// ---- checks after an edit

void TstWindow::onDataChanged()
{
    guarded([&] {
        if (!current_.isValid())
            return;
        checkAround(current_);
    });
}

// An edit can also affect the messages before and after, so all three are checked. The index may
// be of a block or word; its message is used. The frame has no message above it, so nothing is
// checked.
void TstWindow::checkAround(ComplexIndex index)
{
    const ComplexIndex message = index.toLevel(MessageLevel);
    if (!message.isValid())
        return;
    // Neighbours are taken before any check can remove a message.
    BaseType* previous = message.previous().item();
    BaseType* next = message.next().item();
    // The row and the comparison below must be taken now: a removed message can no longer be asked
    // for either.
    const int row = message.row();
    const bool currentIsMessage = current_.item() == message.item();
    bool removed = false;
    auto remove = [&](ComplexIndex gone) {
        // Compared before removeMessage, while the node is still there.
        removed = removed || gone.item() == message.item();
        removeMessage(gone);
    };
    QString report;
    checker_.checkMessage(message, report, remove);
    // A removed message has no rows to refresh, and its node must not be touched.
    if (!removed)
        refreshTreeRows(message);
    for (BaseType* neighbour : {previous, next}) {
        if (!neighbour)
            continue;
        bool neighbourGone = false;
        checker_.checkMessage(ComplexIndex(neighbour), report, [&](ComplexIndex gone) {
            neighbourGone = true;
            removeMessage(gone);
        });
        if (!neighbourGone)
            refreshTreeRows(ComplexIndex(neighbour));
    }
    // A check with nothing to say keeps the earlier report, so lastReport() still returns the last
    // text there was.
    if (!report.isEmpty())
        report_ = report;
    // Of five messages the last, row 4, is removed: four remain and min(4, 3) selects row 3. If a
    // block or word inside the removed message was current, it is gone too, and the frame becomes
    // current.
    if (removed && currentIsMessage)
        selectMessageAt(std::min(row, messageCount() - 1));
    else if (removed)
        current_ = ComplexIndex(&frame());
}

void TstWindow::refreshTreeRows(ComplexIndex index)
{
    BaseType* node = index.isValid() ? index.item() : nullptr;
    if (!node)
        return;
    // A message's time is kept in its first block and a generated block's in its first word, so a
    // change in a first child can alter what the rows above it show.
    if (node->parent && node->indexInParent() == 0) {
        tree_model_->dataChanged(ComplexIndex(node->parent));
        if (node->parent->parent)
            tree_model_->dataChanged(ComplexIndex(node->parent->parent));
    }
    for (BaseType* child : node->Subelements) {
        tree_model_->dataChanged(ComplexIndex(child));
        for (BaseType* grandchild : child->Subelements)
            tree_model_->dataChanged(ComplexIndex(grandchild));
    }
    tree_model_->dataChanged(ComplexIndex(node));
    // Both conditions are needed: during a run and while results are detached there is no result
    // to refresh.
    if (current_result_ && results_ready_)
        results_model_->dataChanged(current_result_);
    updateRunState(false);
}

// ---- message commands

void TstWindow::removeMessage(ComplexIndex message)
{
    // Leaves current_ alone, so it may still point at the removed message; the caller must choose
    // a new one, as checkAround and deleteItem do. The flag keeps the tree's own choice of a next
    // row out of current_ meanwhile.
    FlagScope quiet(restructuring_);
    frame().setParents();
    tree_model_->notifyDelBegin(message);
    tree_model_->notifyDelEnd();
}

// Makes the message at `row` current (the last one when row is past the end); with no
// message left nothing is current.
void TstWindow::selectMessageAt(int row)
{
    const int count = messageCount();
    if (count == 0) {
        current_ = ComplexIndex();
        FlagScope quiet(restructuring_);
        tree->selectionModel()->clearCurrentIndex();
        return;
    }
    current_ = ComplexIndex(frame().child(std::clamp(row, 0, count - 1)));
    {
        // The inner scope must close before the call below, as onCurrentChanged returns at once
        // while restructuring_ is set. That direct call loads the pages and checks the newly
        // current message in turn.
        FlagScope quiet(restructuring_);
        tree_model_->setCurrentIndex(current_);
    }
    onCurrentChanged(current_);
}

void TstWindow::deleteItem()
{
    guarded([&] {
        if (!current_.isValid() || messageCount() == 0 || current_.item()->level != MessageLevel)
            return;
        // Read before the removal. Deleting row 2 of three messages leaves two, and
        // selectMessageAt brings 2 down to row 1.
        const int row = current_.row();
        removeMessage(current_);
        selectMessageAt(row);
        updateImportExport();
        updateRunState(false);
    });
}

void TstWindow::copyItem()
{
    guarded([&] {
        if (!current_.isValid() || messageCount() == 0)
            return;
        // With a block or word current its whole message is copied; with the frame current nothing
        // is, and the clipboard keeps its content.
        const ComplexIndex message = current_.toLevel(MessageLevel);
        if (!message.isValid())
            return;
        clipboard_.reset();
        clipboard_.reset(dynamic_cast<SMessage*>(BaseType::clone(message.item())));
    });
}

void TstWindow::pasteItem()
{
    guarded([&] {
        if (!clipboard_ || !current_.isValid())
            return;
        const ComplexIndex message = current_.toLevel(MessageLevel);
        // The message goes in before the current one, or at the end when the frame itself is
        // current.
        const int row = message.isValid() ? message.row() : messageCount();
        {
            FlagScope quiet(restructuring_);
            tree_model_->notifyInsBegin(ComplexIndex(&frame()), row);
            // clipboard_ is not released, so the same message can be pasted again.
            frame().insertChild(clipboard_.get(), row);
            frame().setParents();
            tree_model_->notifyInsEnd();
        }
        selectMessageAt(row);
        updateImportExport();
    });
}

// pasteItem inserts before a message and so cannot reach the place after the last one;
// moveItemDown uses this for that. It selects nothing, which is left to the caller.
void TstWindow::appendClipboard()
{
    if (!clipboard_)
        return;
    const int row = messageCount();
    {
        FlagScope quiet(restructuring_);
        tree_model_->notifyInsBegin(ComplexIndex(&frame()), row);
        frame().appendChild(clipboard_.get());
        frame().setParents();
        tree_model_->notifyInsEnd();
    }
    updateImportExport();
}

// A move is copy, delete and paste, so it replaces the clipboard. In p q r s, moving r deletes it
// and makes s current; stepping back to q and pasting before it gives p r q s. After deleting the
// last message, s, the current one is already r, so no step back is needed.
void TstWindow::moveItemUp()
{
    guarded([&] {
        if (!current_.isValid() || current_.item()->level != MessageLevel || current_.row() <= 0)
            return;
        const bool wasLast = current_.row() == messageCount() - 1;
        copyItem();
        deleteItem();
        if (!wasLast)
            current_ = current_.previous();
        pasteItem();
    });
}

void TstWindow::moveItemDown()
{
    guarded([&] {
        if (!current_.isValid() || current_.item()->level != MessageLevel)
            return;
        copyItem();
        const int row = current_.row();
        deleteItem();
        // The count is read after the deletion. In p q r s, moving q leaves p r s with r current;
        // the next is s, and pasting before it gives p r q s. Moving r leaves row 2 and three
        // messages, so it is appended: p q s r.
        if (row < messageCount() - 1) {
            current_ = current_.next();
            // The moved message is now in the clipboard alone, and pasteItem does nothing without
            // a valid current element, so the first message stands in.
            if (!current_.isValid())
                current_ = ComplexIndex(frame().child(0));
            pasteItem();
        } else {
            appendClipboard();
            selectMessageAt(messageCount() - 1);
        }
        updateImportExport();
    });
}

// Opens an insertion at `pos` in the frame; the tree model has to be told before the message is
// added.
void TstWindow::beginInsertBlock(int pos)
{
    guarded([&] {
        // The new message becomes current when the insertion ends (notifyInsEnd).
        tree_model_->notifyInsBegin(ComplexIndex(&frame()), pos);
    });
}

void TstWindow::endInsertBlock_notified()
{
    // The first message added to an empty frame makes export possible.
    guarded([&] { updateImportExport(); });
}

void TstWindow::takeFrameFromResults()
{
    // Neither current_ nor the tree model is reset here; resyncTree does both and has to follow.
    frame() = results_->fm;
    frame().setParents();
}
