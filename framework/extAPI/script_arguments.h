#pragma once
// The one check of what a script hands to the script objects. The engine converts every
// argument to the slot's C++ type before the slot runs, and those conversions take nonsense
// silently: 2^32 + 1 becomes 1, NaN, undefined and "abc" become 0, 1.5 becomes 1, and a file
// name is cut at a NUL or has a lone surrogate replaced. So each slot looks at the values as
// the script gave them; a value it refuses is a std::runtime_error that names the argument
// and what it may be, which the slot turns into a script error the script can catch.

#include <QString>
#include <QStringList>

class QScriptContext;

namespace mko::extAPI {

class ScriptArguments {
public:
    // The arguments of the running call of `function`. Outside a script call (a null
    // context: the slot called from C++) nothing is checked and the converted values count.
    ScriptArguments(QScriptContext* context, const char* function);

    // The argument at `index` (from 0), named `name`: a number that is a whole number from
    // `lowest` to `highest`.
    qint64 whole_number(int index, const char* name, qint64 lowest, qint64 highest, qint64 converted) const;

    // A file name that is used exactly as given: text (a string, or an object the engine
    // turned into one), not empty, with no NUL and no lone surrogate, that the file system
    // can hold unchanged, and that names no pipe, socket or device (nothing is opened on it).
    void file_name(int index, const char* name, const QString& converted) const;
    // A file name the call writes: checked as above, and it is neither the open project nor
    // the file of the running script, however either is named (writing would replace them).
    // This is checked also outside a script call.
    void written_file_name(int index, const char* name, const QString& converted) const;

    // The command line of a program to run: text, not empty, no NUL, no lone surrogate.
    void command(int index, const char* name, const QString& converted) const;
    // Its arguments: an array whose items have no NUL and no lone surrogate.
    void command_arguments(int index, const char* name, const QStringList& converted) const;

private:
    [[noreturn]] void refuse(int index, const char* name, const QString& why) const;
    // No NUL, no lone surrogate in `text`, the `kind` of text the argument is.
    void check_text(int index, const char* name, const QString& text, const char* kind) const;
    // A string (or an object the engine turned into one), checked as above; `empty` refuses
    // an empty one.
    void require_text(int index, const char* name, const char* kind, const char* empty, const QString& converted) const;

    QScriptContext* context_;
    const char* function_;
};

} // namespace mko::extAPI
