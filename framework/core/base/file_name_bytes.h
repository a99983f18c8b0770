#pragma once
// File names that arrive as bytes (the command line, the environment) are decoded once, by
// the file system's encoding (the locale's: UTF-8 here), and then kept as text. Bytes that
// encoding cannot read (a name written in Windows-1251 by an older system) become the
// replacement character, and the text then names another file: such a name is refused.

#include <QByteArray>
#include <QString>

// Whether decoding `name` and encoding it again gives the same bytes.
bool name_survives_decoding(const QByteArray& name);

// The user's text refusing `name` because the file system's encoding cannot read it; the
// bytes it cannot read are shown as \xNN, which survives any later conversion.
QString undecodable_name_refusal(const QByteArray& name);
