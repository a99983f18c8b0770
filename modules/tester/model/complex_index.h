#pragma once
// A position in a test program: a non-owning pointer to one node, passed by value
// (also in queued signals, as "Tester::ComplexIndex").

#include <QMetaType>

namespace Tester {

class BaseType;
class SBlock;
class WordGSW;
class BlockGenerate;
class WordMon;
class BlockMonitor;
class SMessage;
class MessageUsual;
class MessageTerminal;
class MessageFree;

class ComplexIndex {
public:
    ComplexIndex() = default;
    explicit ComplexIndex(BaseType* on) : valid(on != nullptr), node(on) {}

    // True when made on a node that is still set; a null node also clears `valid`.
    bool isValid();
    bool isValid() const { return valid && node; }
    BaseType* item() const { return node; }
    int row() const;

    // The node of that level above (climbing) or below (first children); invalid when none.
    ComplexIndex toLevel(int level) const;
    ComplexIndex frame() const;
    // The node before/after in program order; `previous` crosses one parent boundary only.
    ComplexIndex previous() const;
    ComplexIndex next() const;
    // Removes the node from its parent; the index turns invalid when it did.
    bool remove();

    SBlock* asBlock() const;
    WordGSW* asWordGSW() const;
    BlockGenerate* asBlockGenerate() const;
    WordMon* asWordMon() const;
    BlockMonitor* asBlockMonitor() const;
    SMessage* asMessage() const;
    MessageUsual* asMessageUsual() const;
    MessageTerminal* asMessageTerminal() const;
    MessageFree* asMessageFree() const;

    bool valid = false;
    BaseType* node = nullptr; // not owned
};

// Registers the type for queued signals under "Tester::ComplexIndex".
void ComplexIndex_metatype_registrar();

} // namespace Tester

Q_DECLARE_METATYPE(Tester::ComplexIndex)
