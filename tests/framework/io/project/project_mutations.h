#pragma once
// Damage done to a project file's text the way disks, mail and other programs do it, for
// the fuzz test of the project reader:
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

} // namespace fixture
