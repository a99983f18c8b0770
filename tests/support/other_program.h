#pragma once
// A helper program of the test suite, run as a second process for lock tests: it prints
// one answer line and keeps what it holds until its standard input closes.

#include <QProcess>
#include <QStringList>

namespace fixture {

class OtherProgram {
public:
    OtherProgram(const QString& program, const QStringList& arguments)
    {
        process_.start(program, arguments);
        process_.waitForStarted();
    }
    ~OtherProgram() { finish(); }
    OtherProgram(const OtherProgram&) = delete;
    OtherProgram& operator=(const OtherProgram&) = delete;

    // The next answer line; empty when nothing came within the time.
    QString answer(int timeout_ms = 5000)
    {
        if (!process_.canReadLine())
            process_.waitForReadyRead(timeout_ms);
        return QString::fromLatin1(process_.readLine()).trimmed();
    }
    // Lets the program give up what it holds and end.
    void finish()
    {
        if (process_.state() == QProcess::NotRunning)
            return;
        process_.closeWriteChannel();
        if (!process_.waitForFinished(5000))
            process_.kill();
    }

private:
    QProcess process_;
};

} // namespace fixture
