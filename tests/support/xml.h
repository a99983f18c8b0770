#pragma once
// Objects written to and read from XML text by tests, through the program's own archive.

#include "framework/io/archive.h"

#include <QDomElement>
#include <QString>
#include <QStringList>
#include <QTest>

namespace fixture {

inline QString xml_of(mko::io::ISerializable& object)
{
    mko::io::DOMArchive archive;
    archive.write(object);
    return archive.toString(1);
}

inline void read_xml(mko::io::ISerializable& object, const QString& xml)
{
    mko::io::DOMArchive archive;
    QVERIFY2(archive.setContent(xml), qPrintable(xml));
    archive.read(object);
}

// The child element names of an element, in order.
inline QStringList child_names(const QDomElement& element)
{
    QStringList names;
    for (QDomElement child = element.firstChildElement(); !child.isNull(); child = child.nextSiblingElement())
        names << child.tagName();
    return names;
}

} // namespace fixture
