#pragma once
// The records of a test run, a second tree beside the frame that was run:
// run (AddingToFrame) > message (ATF_infoMess) > block (ATF_infoBlk) > captured word (MT_RECORDS).
//
// Entries are held by value, so `parent` links go stale whenever a vector grows: run
// setParents after every build and every read before following a `parent`. The links to the
// frame (`message`, `block`) are set by ResSer::bindToFrame; an entry that has no counterpart
// in the frame keeps a null link, and every operation here treats that as "no counterpart".

#include "framework/io/metadata.h"
#include "modules/tester/model/program_nodes.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace Tester {

enum ATF_TYPE { AUndef = 0, ARecord = 1, ABlock = 2, AMess = 3, AFrame = 4 };

class ATF_BaseType : public mko::io::ISerializableImpl<ATF_BaseType, mko::io::ISerializableImplBase> {
public:
    ATF_BaseType() { ATF_BaseType::before_load(); }
    void before_load() override { type = AUndef; }

    // Position in the holder's list; 0 without a holder or when the holder does not list it.
    virtual int indexInParent() const { return 0; }
    // Sub-record `index`; null out of range.
    virtual ATF_BaseType* child(int) const { return nullptr; }
    virtual int childCount() const { return 0; }
    // Removes sub-record `index`; false out of range.
    virtual bool removeChild(int) { return true; }
    // The frame node this record reports on; null when it has none (not bound, or no counterpart).
    virtual BaseType* frameElement() const { return nullptr; }
    // Points every sub-record (recursively) at its holder.
    virtual void setParents() {}

    ATF_BaseType* parent = nullptr; // the holder; not stored
    ATF_TYPE type;
};

// One captured bus word. `word` and `id` both zero: nothing was captured.
class MT_RECORDS : public mko::io::ISerializableImpl<MT_RECORDS, ATF_BaseType> {
public:
    MT_RECORDS() { MT_RECORDS::before_load(); }
    MT_RECORDS(uint16_t captured_word, uint16_t captured_id) : MT_RECORDS()
    {
        word = captured_word;
        id = captured_id;
    }
    void before_load() override;

    int indexInParent() const override;
    bool removeChild(int) override { return false; }
    // The template word at this record's position in its block.
    BaseType* frameElement() const override;
    // Judging (modules/tester/results/judging.cpp): compares the record with its template,
    // sets `failed` and returns the failed tests.
    int check();

    uint16_t word;
    uint16_t id;   // the monitor's tag: 0x08 command/status sync, 0x04 channel B, 0x10 failed word
    int failed;    // set by the judge; not stored
};

// A (word, id) pair as the monitor leaves it in memory.
struct CapturedWord {
    uint16_t word = 0;
    uint16_t id = 0;
};

class ATF_infoBlk : public mko::io::ISerializableImpl<ATF_infoBlk, ATF_BaseType> {
public:
    // A monitor that never stops reporting gives no more records than this for one block.
    static constexpr int kMaxCapturedWords = 101;

    ATF_infoBlk() { ATF_infoBlk::before_load(); }
    void before_load() override;

    int indexInParent() const override;
    ATF_BaseType* child(int index) const override;
    int childCount() const override { return static_cast<int>(records.size()); }
    bool removeChild(int index) override;
    BaseType* frameElement() const override { return block; }
    void setParents() override;

    // Replaces the records with what the monitor captured: pairs wordAt(0), wordAt(1), ...
    // up to the first pair of two zeros, at most kMaxCapturedWords; then zero records up to
    // the number of template words of `block`. Sets the records' parents.
    void captureRecords(const std::function<CapturedWord(int offset)>& wordAt);
    // Judging (modules/tester/results/judging.cpp).
    bool isMonitored() const;
    int verdict();

    int address_mon; // monitor memory where the captured words begin
    int address_gsw; // generator memory noted while compiling
    std::vector<MT_RECORDS> records;
    BaseType* block = nullptr; // the frame block; not stored
};

class ATF_infoMess : public mko::io::ISerializableImpl<ATF_infoMess, ATF_BaseType> {
public:
    ATF_infoMess() { ATF_infoMess::before_load(); }
    void before_load() override;

    int indexInParent() const override;
    ATF_BaseType* child(int index) const override;
    int childCount() const override { return static_cast<int>(blocks.size()); }
    bool removeChild(int index) override;
    BaseType* frameElement() const override { return message; }
    void setParents() override;

    // Judging (modules/tester/results/judging.cpp).
    bool hasError();

    std::vector<ATF_infoBlk> blocks;
    BaseType* message = nullptr; // the frame message; not stored
};

// The results of one run.
class AddingToFrame : public mko::io::ISerializableImpl<AddingToFrame, ATF_BaseType> {
public:
    AddingToFrame() { AddingToFrame::before_load(); }
    void before_load() override;

    ATF_BaseType* child(int index) const override;
    int childCount() const override { return static_cast<int>(infoMess.size()); }
    bool removeChild(int index) override;
    // The frame: the parent of the first entry's message.
    BaseType* frameElement() const override;
    void setParents() override;
    // Building and judging by the engine (modules/tester/results/judging.cpp).
    bool addMessage(BaseType* message, int start);
    void clear();
    int errorCount();

    std::vector<ATF_infoMess> infoMess;
    // Results are awaited (a run is on); not stored. New and read results are not awaited
    // (constructor and before_load clear it).
    bool waiting = false;
};

// The results together with the copy of the frame they were obtained with: the content of a
// result file and the results of the tester configuration.
class ResSer : public mko::io::ISerializableImpl<ResSer, mko::io::ISerializableImplBase> {
public:
    // Links the records to `fm` by position: message entry i to message i, its block entry j
    // to block j of that message; entries beyond the frame get null links. Sets all parents.
    void bindToFrame();

    AddingToFrame atf;
    SFrame fm;
};

// The metaobjects of the result classes; called once from the program's start-up list.
void AddingToFrame_metaobjects_registrar();

mko::io::IMetaobject* instance(const ATF_BaseType*);
mko::io::IMetaobject* instance(const MT_RECORDS*);
mko::io::IMetaobject* instance(const ATF_infoBlk*);
mko::io::IMetaobject* instance(const ATF_infoMess*);
mko::io::IMetaobject* instance(const AddingToFrame*);
mko::io::IMetaobject* instance(const ResSer*);

} // namespace Tester

MKO_ENUM_NAMES(Tester::ATF_TYPE, {0, "AUndef"}, {1, "ARecord"}, {2, "ABlock"}, {3, "AMess"}, {4, "AFrame"});
