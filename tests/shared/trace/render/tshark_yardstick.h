#pragma once
// The yardstick of the text export benchmarks: tshark's field export of a pcap with as many
// records as the trace has messages (frame number, relative time and the record's bytes),
// timed on this machine in the same run. Skipped, saying so, where tshark is not installed.

#include <QDataStream>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QString>

namespace fixture {

// A pcap (link type USER0) of n records of 40 bytes each, 1 ms apart.
inline bool write_pcap(const QString& path, qint64 n)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setByteOrder(QDataStream::LittleEndian);
    out << quint32(0xa1b2c3d4) << quint16(2) << quint16(4) << qint32(0) << quint32(0) << quint32(65535)
        << quint32(147);
    QByteArray payload(40, Qt::Uninitialized);
    for (int i = 0; i < payload.size(); ++i)
        payload[i] = char(i * 7);
    for (qint64 i = 0; i < n; ++i) {
        out << quint32(i / 1000) << quint32(i % 1000 * 1000) << quint32(payload.size()) << quint32(payload.size());
        out.writeRawData(payload.constData(), payload.size());
        if (bytes.size() > (1 << 20)) {
            if (file.write(bytes) != bytes.size())
                return false;
            out.device()->seek(0);
            bytes.truncate(0);
        }
    }
    return file.write(bytes) == bytes.size() && file.flush();
}

// Seconds tshark takes to export the fields of a pcap of n records into a file in
// `folder`; 0 when tshark is not installed, -1 when it failed.
inline double tshark_field_export_seconds(const QString& folder, qint64 n)
{
    const QString tshark = QStandardPaths::findExecutable(QStringLiteral("tshark"));
    if (tshark.isEmpty())
        return 0;
    const QString pcap = folder + QStringLiteral("/same.pcap");
    const QString text = folder + QStringLiteral("/tshark.txt");
    if (!write_pcap(pcap, n))
        return -1;
    QProcess process;
    process.setStandardOutputFile(text);
    process.setStandardErrorFile(QProcess::nullDevice());
    QElapsedTimer clock;
    clock.start();
    process.start(tshark, {QStringLiteral("-r"), pcap, QStringLiteral("-T"), QStringLiteral("fields"),
                           QStringLiteral("-e"), QStringLiteral("frame.number"), QStringLiteral("-e"),
                           QStringLiteral("frame.time_relative"), QStringLiteral("-e"), QStringLiteral("data")});
    const bool ended = process.waitForFinished(-1);
    const double seconds = clock.nsecsElapsed() / 1e9;
    QFile::remove(pcap);
    QFile::remove(text);
    return ended && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0 ? seconds : -1;
}

} // namespace fixture
