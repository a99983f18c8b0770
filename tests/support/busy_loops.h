#pragma once
// Processes that keep every core busy while they live: a loaded machine for the tests of
// what is timed from the adapter.

#include <QProcess>
#include <QString>

#include <memory>
#include <vector>

namespace fixture {

class BusyLoops {
public:
    explicit BusyLoops(int count)
    {
        for (int i = 0; i < count; ++i) {
            loops_.push_back(std::make_unique<QProcess>());
            loops_.back()->start(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("while :; do :; done")});
        }
    }
    ~BusyLoops()
    {
        for (auto& loop : loops_) {
            loop->kill();
            loop->waitForFinished();
        }
    }
    BusyLoops(const BusyLoops&) = delete;
    BusyLoops& operator=(const BusyLoops&) = delete;

private:
    std::vector<std::unique_ptr<QProcess>> loops_;
};

} // namespace fixture
