#pragma once
// The test program: an owning tree frame > messages > blocks > words. A node owns its
// children (`Subelements`); `parent` is a plain back link. Children arrive only as deep
// copies (insertChild, appendChild, assignment, clone).

#include "framework/io/metadata.h"
#include "modules/tester/model/program_types.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Tester {

class ComplexIndex;

// One injected fault of a generated word.
class ErrorDef : public mko::io::ISerializableImpl<ErrorDef, mko::io::ISerializableImplBase> {
public:
    ErrorDef() { before_load(); }
    ErrorDef(const ErrorDef& other) : ISerializableImpl(other) { assign(other); }
    ErrorDef& operator=(const ErrorDef& other) { assign(other); return *this; }
    void before_load() override;
    // detail, x and y all zero: nothing to write (`high` does not count).
    bool isEmpty() const { return detail == None && x == 0 && y == 0.0; }

    ErrorDetail detail;
    int x;
    double y;
    bool high;

private:
    void assign(const ErrorDef& other);
};

class BaseType : public mko::io::ISerializableImpl<BaseType, mko::io::ISerializableImplBase> {
public:
    ~BaseType() override;
    BaseType(const BaseType&) = delete;
    BaseType& operator=(const BaseType&) = delete;

    void serialize(mko::io::IArchiveNode& node) override;

    BaseType* child(int index) const;
    int childCount() const { return static_cast<int>(Subelements.size()); }
    int indexInParent() const;
    // Inserts a deep copy of `source` before position `pos`; -1 or out of range appends.
    virtual bool insertChild(const BaseType* source, int pos);
    virtual bool appendChild(const BaseType* source) { return insertChild(source, -1); }
    virtual bool removeChild(int index);
    void deleteChildren();
    void setParents();
    ComplexIndex find(const BaseType* target) const;
    ComplexIndex makeIndex() const;
    bool startsWithGenerate() const;

    // A new node of the class `source->object_type` names, equal to `source` with its subtree.
    static BaseType* clone(const BaseType* source);

    int level = 0;
    std::vector<BaseType*> Subelements; // owned
    BaseType* parent = nullptr;
    TypeObj object_type = Undef;

protected:
    explicit BaseType(int node_level) : level(node_level) {}
    // The base part of assignment: level, object type and a deep copy of the children.
    void assignBase(const BaseType& source);
    // Hides fields that have nothing to say, then writes through the metaobject.
    virtual void hideEmptyFields(mko::io::IMetaobject&) {}
};

class SWord : public mko::io::ISerializableImpl<SWord, BaseType> {
public:
    Synchro sync = DataWord;
    uint16_t value = 0;

protected:
    SWord() : ISerializableImpl(WordLevel) {}
    void resetWord();
};

class WordGSW : public mko::io::ISerializableImpl<WordGSW, SWord> {
public:
    WordGSW() { before_load(); }
    WordGSW(const WordGSW& other) : WordGSW() { *this = other; }
    WordGSW& operator=(const WordGSW& other);
    void before_load() override;

    bool error;
    bool format_error;
    ErrorDef error_def;
    uint32_t gap;

protected:
    void hideEmptyFields(mko::io::IMetaobject& meta) override;
};

class WordMon : public mko::io::ISerializableImpl<WordMon, SWord> {
public:
    WordMon() { before_load(); }
    WordMon(const WordMon& other) : WordMon() { *this = other; }
    WordMon& operator=(const WordMon& other);
    void before_load() override;

    uint16_t mask;
};

class SBlock : public mko::io::ISerializableImpl<SBlock, BaseType> {
public:
    Channel channel = A;

protected:
    SBlock() : ISerializableImpl(BlockLevel) {}
};

class BlockGenerate : public mko::io::ISerializableImpl<BlockGenerate, SBlock> {
public:
    BlockGenerate() { before_load(); }
    BlockGenerate(const BlockGenerate& other) : BlockGenerate() { *this = other; }
    BlockGenerate& operator=(const BlockGenerate& other);
    void before_load() override;

    bool overload;
};

class BlockMonitor : public mko::io::ISerializableImpl<BlockMonitor, SBlock> {
public:
    BlockMonitor() { before_load(); }
    BlockMonitor(const BlockMonitor& other) : BlockMonitor() { *this = other; }
    BlockMonitor& operator=(const BlockMonitor& other);
    void before_load() override;

    WordSeqCheckType check_type;
    uint32_t time_out;
    bool infinity;
};

class SMessage : public mko::io::ISerializableImpl<SMessage, BaseType> {
protected:
    SMessage() : ISerializableImpl(MessageLevel) {}
};

class MessageUsual : public mko::io::ISerializableImpl<MessageUsual, SMessage> {
public:
    MessageUsual() { before_load(); }
    MessageUsual(const MessageUsual& other) : MessageUsual() { *this = other; }
    MessageUsual& operator=(const MessageUsual& other);
    void before_load() override;

    MessageFormats format;
    bool broadcast;
    int role;
};

class MessageTerminal : public mko::io::ISerializableImpl<MessageTerminal, SMessage> {
public:
    MessageTerminal() { before_load(); }
    MessageTerminal(const MessageTerminal& other) : MessageTerminal() { *this = other; }
    MessageTerminal& operator=(const MessageTerminal& other);
    void before_load() override;

    CodeTermMess code;
    uint32_t time;
};

// An unformatted message. Copies do not carry `metka` (a copy is a new message, marked).
class MessageFree : public mko::io::ISerializableImpl<MessageFree, SMessage> {
public:
    MessageFree() { before_load(); }
    MessageFree(const MessageFree& other) : MessageFree() { *this = other; }
    MessageFree& operator=(const MessageFree& other);
    void before_load() override;

    bool metka;
};

class SFrame : public mko::io::ISerializableImpl<SFrame, BaseType> {
public:
    SFrame() : ISerializableImpl(FrameLevel) { before_load(); }
    SFrame(const SFrame& other) : SFrame() { *this = other; }
    // Keeps the target's TYPE.
    SFrame& operator=(const SFrame& other);
    void before_load() override;

    std::string TYPE;
    std::string name_frame;
};

// Equality of program nodes: same class, same count of children, same fields (per class),
// children equal pairwise. Nodes of different classes are unequal.
bool sameNode(const BaseType* a, const BaseType* b);
inline bool operator==(const BaseType& a, const BaseType& b) { return sameNode(&a, &b); }
inline bool operator!=(const BaseType& a, const BaseType& b) { return !sameNode(&a, &b); }
bool operator==(const ErrorDef& a, const ErrorDef& b);

// The metaobjects of the program classes, built in base-before-derived order; called once
// from the program's start-up list (so that every class tag can be resolved when reading).
void BaseType_metaobjects_registrar();

mko::io::IMetaobject* instance(const ErrorDef*);
mko::io::IMetaobject* instance(const BaseType*);
mko::io::IMetaobject* instance(const SWord*);
mko::io::IMetaobject* instance(const WordGSW*);
mko::io::IMetaobject* instance(const WordMon*);
mko::io::IMetaobject* instance(const SBlock*);
mko::io::IMetaobject* instance(const BlockGenerate*);
mko::io::IMetaobject* instance(const BlockMonitor*);
mko::io::IMetaobject* instance(const SMessage*);
mko::io::IMetaobject* instance(const MessageUsual*);
mko::io::IMetaobject* instance(const MessageTerminal*);
mko::io::IMetaobject* instance(const MessageFree*);
mko::io::IMetaobject* instance(const SFrame*);

} // namespace Tester
