#pragma once
// Trace files for tests: headers and records built byte by byte, as another installation
// would have written them.

#include "shared/trace/message.h"

#include <QByteArray>
#include <QString>
#include <QtEndian>

#include <cstring>

namespace fixture {

// A 48-byte header: magic, mode at 4, version at 20, time text at 24.
inline QByteArray header(uint16_t mode, uint32_t version, const char* time_text = nullptr, const char* magic = "MKOM")
{
    QByteArray h(48, '\0');
    std::memcpy(h.data(), magic, 4);
    qToLittleEndian<uint16_t>(mode, h.data() + 4);
    qToLittleEndian<uint32_t>(version, h.data() + 20);
    if (time_text)
        std::memcpy(h.data() + 24, time_text, std::strlen(time_text));
    return h;
}

// A message whose every stored field is distinct, so a misplaced field shows.
inline trace::Message sample(uint16_t n)
{
    trace::Message m;
    std::memset(static_cast<msp_Message*>(&m), 0, sizeof(msp_Message));
    m.format = 1;
    m.wordCount = uint16_t(3 | 0x80 | 0x100);
    m.command = uint16_t(0x2800 + n);
    m.command2 = uint16_t(0x1C00 + n);
    for (int i = 0; i < 32; ++i)
        m.data[i] = uint16_t(n * 100 + i);
    m.status = uint16_t(0x2800 | (n & 7));
    m.status2 = 0x1800;
    m.errors = 0x0010;
    m.timeTag = uint16_t(0xFFF0 + n);
    m.time = 0x123456789ull + n;
    return m;
}

} // namespace fixture
