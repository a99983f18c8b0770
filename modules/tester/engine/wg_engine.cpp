/*
 * Compiles the frame into the generator's RAM, starts and stops the generator, and reads captured
 * words back. start() checks that the generator is idle, then compile() copies the frame into the
 * results and writes it word by word through write(), which advances one shared write pointer. On
 * the way block_places_ remembers where each block landed, and noteBlockPlaces() passes those
 * addresses to the result entries. readResults() depends on them to find the capture slots, so it
 * is meaningful only after a compile.
 */
#include "modules/tester/engine/wg_engine.h"

#include "modules/tester/engine/image_limits.h"
#include "modules/tester/engine/image_words.h"
#include "modules/tester/model/result_records.h"
#include "modules/tester/rules/frame_rules.h"

#include "framework/core/settings_group.h"
#include "framework/core/status_latches.h"
#include "framework/io/regular_file.h"
#include "shared/gui/file_dialogs.h"

#include "varnix3.h"

#include <QCoreApplication>
#include <QFile>
#include <QTextStream>

#include "framework/core/base/text.h"

#include <stdexcept>
#include <vector>

namespace tst {

namespace {

constexpr uint16_t kEndMarker = 0xFFC0;
constexpr uint16_t kLoopCode = 0x0020;
constexpr uint16_t kPauseCode = 0x0003;
constexpr uint16_t kInfiniteBlock = 0x0001;
constexpr uint16_t kFiniteBlock = 0x0007;
constexpr uint16_t kRunningBits = 0x0009;   // register 1: program running, block open
constexpr int kDumpWords = 4096;
constexpr int kDumpRegisters = 16;
constexpr int kDumpWordsPerLine = 8;

QString tr(const char* text)
{
    return QCoreApplication::translate("tst::WGEngine", text);
}

// Stop and any code other than Loop and Pause become the end marker, the same word that closes the
// whole image.
uint16_t terminalCode(Tester::CodeTermMess code)
{
    switch (code) {
    case Tester::Loop: return kLoopCode;
    case Tester::Pause: return kPauseCode;
    default: return kEndMarker;
    }
}

const Tester::WordGSW* generatedWord(const Tester::BaseType* node)
{
    return dynamic_cast<const Tester::WordGSW*>(node);
}

} // namespace

WGEngine::WGEngine(int handle, Tester::SFrame* frame, Tester::ResSer* results)
    : frame_(frame), results_(results), handle_(handle)
{
    // The same command stop() sends, so a new engine begins by ending whatever the adapter was
    // running.
    msp_Command(handle_, 1);
}

bool WGEngine::busy()
{
    const int status = msp_ReadReg(handle_, 1);
    // Must directly follow the register read, whose value means nothing if the call failed. A
    // failed read counts as not busy.
    if (msp_GetLastError() != 0)
        return false;
    return (status & kRunningBits) != 0;
}

void WGEngine::stop()
{
    msp_Command(handle_, 1);
}

bool WGEngine::start()
{
    // Cleared first so that a reason from an earlier attempt cannot be reported for this one. A
    // refusal comes back either as false with this text set or as an exception out of compile().
    why_not_started_.clear();
    if (busy()) {
        why_not_started_ = tr("генератор ещё работает");
        return false;
    }
    if (!compile()) {
        if (why_not_started_.isEmpty())
            why_not_started_ = tr("кадр не скомпилирован");
        return false;
    }
    // Sent only once the image is complete with its end marker, since compile() returns true after
    // writing that.
    if (msp_Command(handle_, 2) != 0) {
        why_not_started_ = tr("ошибка библиотеки адаптера %1").arg(msp_GetLastError());
        return false;
    }
    return true;
}

bool WGEngine::compile()
{
    // Refused before anything changes: the results and the adapter stay as they were.
    checkImageLimits(*frame_);

    // The image is compiled from this copy, and the result entries and block_places_ refer to its
    // nodes. They stay valid while the user goes on editing the original, until the next compile
    // replaces the copy.
    Tester::SFrame& copy = results_->fm;
    copy.deleteChildren();
    copy = *frame_;
    // Needed before any message is compiled: the channel, the index in the parent and the next
    // sibling are all looked up through parent links.
    copy.setParents();
    results_->atf.clear();
    // The keys are node pointers from the previous copy, now deleted; a new node could reuse such
    // an address and inherit a wrong place.
    block_places_.clear();
    if (copy.childCount() == 0) {
        why_not_started_ = tr("в кадре нет сообщений");
        return false;
    }

    write_pointer_ = 0;
    msp_WG_QuickConfig(handle_, 0, 1);
    const Tester::FrameRules rules;
    for (int i = 0; i < copy.childCount(); ++i) {
        Tester::BaseType* message = copy.child(i);
        // Tested on the earlier message of a pair, because its last block and the follower's first
        // block have to be written interleaved.
        if (rules.followerOverlaid(message)) {
            if (!compileOverlaid(message))
                return false;
            ++i;   // the follower went with it
        } else if (!compileMessage(message)) {
            return false;
        }
    }
    write(kEndMarker);
    return true;
}

bool WGEngine::compileMessage(Tester::BaseType* message)
{
    // Taken before anything is written, since write() moves the pointer; it is the message's start
    // address in the results.
    const int start = write_pointer_;
    if (const auto* terminal = dynamic_cast<const Tester::MessageTerminal*>(message)) {
        write(terminalCode(terminal->code));
        // Time 100 gives 380. Times below 5 go negative and wrap to 16 bits, so 0 becomes 0xFFEC.
        write(uint16_t(terminal->time * 4 - 20));
    } else if (dynamic_cast<const Tester::MessageUsual*>(message) || dynamic_cast<const Tester::MessageFree*>(message)) {
        for (Tester::BaseType* block : message->Subelements)
            writeBlock(block);
    }
    results_->atf.addMessage(message, start);
    // Must come right after addMessage(), because it fills in the newest entry only.
    noteBlockPlaces();
    return true;
}

bool WGEngine::compileOverlaid(Tester::BaseType* message)
{
    const Tester::FrameRules rules;
    Tester::BaseType* follower = rules.nextSibling(message);
    // The follower's number counted from 1, for the refusal text: a message at index 0 has
    // follower number 2.
    const int row = message->indexInParent() + 2;
    if (!follower || !rules.updateOverlay(follower)) {
        why_not_started_ = tr("сообщение %1 не может быть наложено на предыдущее").arg(row);
        return false;
    }
    Tester::BaseType* last = message->child(message->childCount() - 1);
    Tester::BaseType* first = follower->child(0);
    int offset = 0;
    // `place` is the index of the word in the last block after which the follower's first word
    // goes; `offset` is filled in as the gap code for that word. A negative place means it does
    // not fit.
    const int place = rules.placeOverlay(offset, last, first);
    if (place < 0 || !generatedWord(first->child(0))) {
        why_not_started_ = tr("сообщение %1 не может быть наложено на предыдущее").arg(row);
        return false;
    }

    const int start = write_pointer_;
    for (int b = 0; b + 1 < message->childCount(); ++b)
        writeBlock(message->child(b));
    // Interleaved: L0 .. Lp, G0, Lp+1, G1, ..., then the rest of the longer block.
    const int lastWords = last->childCount();
    const int firstWords = first->childCount();
    block_places_[last] = write_pointer_;
    // With three words in the last block, two in the follower's first and place 1, the order is
    // L0, L1, G0, L2, G1. The bound is the sum of both lengths, so the longer block is written
    // out; surplus passes write nothing.
    for (int k = 0, g = 0; k < lastWords + firstWords; ++k) {
        if (k < lastWords)
            writeGenWord(generatedWord(last->child(k)), -1);
        if (k >= place && g < firstWords) {
            // Noted only when G0 is actually written, as its address lies among the other block's
            // words. It also serves as the follower's start address below.
            if (g == 0)
                block_places_[first] = write_pointer_;
            writeGenWord(generatedWord(first->child(g)), g == 0 ? offset : -1);
            ++g;
        }
    }
    // Starts at 1 because block 0 went out in the interleaving.
    for (int b = 1; b < follower->childCount(); ++b)
        writeBlock(follower->child(b));

    results_->atf.addMessage(message, start);
    // Called once per entry: it sees only the last one, so the first message's blocks must be
    // noted before the follower is added.
    noteBlockPlaces();
    results_->atf.addMessage(follower, block_places_[first]);
    noteBlockPlaces();
    return true;
}

void WGEngine::writeBlock(Tester::BaseType* block)
{
    if (dynamic_cast<const Tester::BlockGenerate*>(block)) {
        block_places_[block] = write_pointer_;
        for (const Tester::BaseType* word : block->Subelements)
            writeGenWord(generatedWord(word), -1);
        return;
    }
    if (const auto* monitored = dynamic_cast<const Tester::BlockMonitor*>(block)) {
        if (monitored->infinity) {
            write(kInfiniteBlock);
        } else {
            write(kFiniteBlock);
            // A time-out of 100 gives 404. At kMaxTimeOut the result still fits 16 bits, which
            // checkImageLimits() has made sure of.
            write(uint16_t(monitored->time_out * 4 + 4));
        }
        // Noted after the control words, so the address is that of the slot itself: one word past
        // the block's start when infinite, two when finite. The zero written there is what
        // readResults() takes as never reached.
        block_places_[block] = write_pointer_;   // the slot
        write(0);
        return;
    }
    throw std::runtime_error(cp1251("Некорректный тип объекта кадра!"));
}

// Writes two image words, or three when the word carries an error word between control and value.
// A code of -1 asks for the word's own gap; any other value replaces it, as for the first word of
// an overlaid block. A null word writes nothing.
void WGEngine::writeGenWord(const Tester::WordGSW* word, int code)
{
    if (!word)
        return;
    const Tester::FrameRules rules;
    const int gap = code == -1 ? gapCode(*word) : code;
    write(controlWord(*word, rules.parentChannel(word), word->indexInParent() == 0, gap));
    if (word->error)
        write(errorWord(*word));
    write(word->value);
}

void WGEngine::write(uint16_t word)
{
    // The address is cut to 16 bits here, while the pointer itself is a wider count that goes on
    // rising.
    msp_WGWriteRamW(handle_, uint16_t(write_pointer_), word);
    ++write_pointer_;
}

void WGEngine::noteBlockPlaces()
{
    Tester::ATF_infoMess& entry = results_->atf.infoMess.back();
    for (Tester::ATF_infoBlk& block : entry.blocks) {
        // A lookup with find() adds no entry, and a block that was never written keeps the address
        // it had.
        const auto place = block_places_.find(block.block);
        if (place != block_places_.end())
            block.address_gsw = place->second;
    }
}

void WGEngine::readResults()
{
    for (Tester::ATF_infoMess& message : results_->atf.infoMess)
        for (Tester::ATF_infoBlk& block : message.blocks) {
            if (!block.isMonitored())
                continue;
            const uint16_t slot = uint16_t(msp_WGReadRamW(handle_, uint16_t(block.address_gsw)));
            block.address_mon = slot;
            // A slot still 0 was never reached: nothing was captured (lists start at 256),
            // whatever address 0 holds.
            block.captureRecords([this, slot](int offset) {
                Tester::CapturedWord pair;
                if (slot == 0)
                    return pair;
                // Each captured word takes two cells, the word and then its id: slot 256 with
                // offset 3 reads addresses 262 and 263. The casts wrap the address at 16 bits.
                const uint16_t address = uint16_t(slot + 2 * offset);
                pair.word = uint16_t(msp_ReadRamW(handle_, address));
                pair.id = uint16_t(msp_ReadRamW(handle_, uint16_t(address + 1)));
                return pair;
            });
        }
    results_->atf.setParents();
}

void WGEngine::dump(const SettingsGroup& settings)
{
    const QString file_name =
        fileDialogGetSaveFileName(nullptr, tr("Дамп ОЗУ и регистров"), settings.dir_for_dump(),
                                  tr("Дамп ОЗУ файлы (*.txt);;Все файлы (*.*)"));
    // An empty name means the dialog was cancelled, which is not an error.
    if (file_name.isEmpty())
        return;
    // Writing into a pipe would wait for a reader with the window held.
    if (mko::io::is_special_file(file_name))
        throw std::runtime_error(to_std_string(mko::io::not_regular_file_text(file_name)));
    QFile file(file_name);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text))
        throw std::runtime_error(to_std_string(tr("Не удалось записать файл %1").arg(file_name)));
    QTextStream out(&file);
    // The mask keeps the output at four digits; a negative int would otherwise print as a much
    // longer number.
    const auto hex = [](int value) { return QStringLiteral("%1").arg(value & 0xFFFF, 4, 16, QLatin1Char('0')); };
    out << "REGISTERS\n";
    // A look, as a script's dump: it takes no latched bit of register 6 from a reader.
    for (int reg = 0; reg < kDumpRegisters; ++reg)
        out << hex(reg) << ": " << hex(mko::core::look_at_register(handle_, uint8_t(reg))) << '\n';
    out << "GENERATOR RAM\n";
    // Sized for the whole block read and zeroed beforehand, so cells the call does not fill print
    // as 0000.
    std::vector<unsigned short> words(kDumpWords, 0);
    msp_WGReadRamBLK(handle_, 0, words.data(), kDumpWords);
    // Each line starts with the address of its first word: 0000, 0008, 0010 and so on, 512 lines
    // in all.
    for (int a = 0; a < kDumpWords; a += kDumpWordsPerLine) {
        out << hex(a) << ':';
        for (int i = 0; i < kDumpWordsPerLine; ++i)
            out << ' ' << hex(words[size_t(a + i)]);
        out << '\n';
    }
    // The text stream buffers its output, so it must be flushed before the file's error state can
    // show a failed write.
    out.flush();
    if (file.error() != QFile::NoError)
        throw std::runtime_error(to_std_string(tr("Не удалось записать файл %1").arg(file_name)));
}

} // namespace tst
