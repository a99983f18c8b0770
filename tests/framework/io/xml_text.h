#pragma once
// Helpers that show what an archive wrote, as text.

#include "framework/io/archive.h"

#include <QDomElement>
#include <QString>

namespace fixture {

// One child element (or the root when `name` is empty) as the archive's indented text.
inline QString element_text(const mko::io::DOMArchive& archive, const QString& name = QString())
{
    QDomElement element = archive.documentElement();
    if (!name.isEmpty())
        element = element.firstChildElement(name);
    QDomDocument alone;
    alone.appendChild(alone.importNode(element, true));
    return alone.toString(2);
}

} // namespace fixture
