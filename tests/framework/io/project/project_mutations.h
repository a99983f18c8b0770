#pragma once
// Damage done to a project file's text the way disks, mail and other programs do it, for
// the fuzz tests of the project reader and of the modules' files:
// - byte-level: flipped bits, changed, lost, repeated or spliced bytes, a cut-off end,
//   stray markup and extreme numbers put in;
// - element-level: elements lost, repeated, moved, swapped, renamed, nested in
//   themselves, left without a start or closing tag, their content or attributes replaced.
// Every case is made again, byte for byte, from its number.

#include <QByteArray>
#include <QString>
#include <QtGlobal>

namespace fixture {

struct Mutation {
    QByteArray bytes;
    QString description; // what was done, to report a failing case
};

// `seed` damaged by one to three mutations chosen by `case_number`.
Mutation mutate_project(const QByteArray& seed, quint64 case_number);

// The same damage for any other XML file of the program (the modules' configurations,
// frames and results).
inline Mutation mutate_xml_file(const QByteArray& seed, quint64 case_number)
{
    return mutate_project(seed, case_number);
}

// The number in the environment variable `name` (the fuzz runs' size and time settings), else `fallback`.
qint64 environment_number(const char* name, qint64 fallback);

// Keeps the program's own messages about refused and repaired files out of a fuzz run's
// log while it lives; a fatal message still ends the process.
class QuietMessages {
public:
    QuietMessages();
    ~QuietMessages();
    QuietMessages(const QuietMessages&) = delete;
    QuietMessages& operator=(const QuietMessages&) = delete;
};

} // namespace fixture
