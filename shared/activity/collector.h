#pragma once
// The one bus-activity collector: the trace watcher of the device it is attached to hands
// it every message; it counts them per bus, per terminal and direction and per terminal
// subaddress and direction, and every 100 ms turns the counts into the activity classes
// that the indicators and statistics windows show.

#include "framework/core/bus_stat.h"
#include "shared/activity/detailed_stat.h"

#include <QObject>
#include <mutex>
#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

class ActivityCollector : public QObject, public IBusStatCollector {
    Q_OBJECT
public:
    static constexpr int RT_NUM = 32;

    // Seconds since the epoch; tests drive the recency of activity through it.
    using Clock = std::function<int64_t()>;

    // Starts the 100 ms evaluation; without a clock the system time counts.
    explicit ActivityCollector(QObject* parent, Clock clock = Clock());
    ~ActivityCollector() override;

    // Trace watcher's thread: counts one message; sends no signal.
    void statMessage(uint16_t format, uint16_t errors, uint16_t command, uint16_t status, uint16_t command2,
                     uint16_t status2) override;
    // GUI thread: the state of the attached device, passed to every statistic.
    void stateChanged(int state) override;

    // The identity text and mode flags (1 BC, 4 MT, 0 none) of the attached device.
    // Written only while no watcher can feed the collector.
    QString deviceId() const { return device_id_; }
    uint16_t deviceMode() const { return mode_.load(std::memory_order_relaxed); }
    void setDevice(const QString& id, uint16_t mode);

    ActivityDetailedStat& busStat() { return bus_; }
    ActivityDetailedStat& rtStat(int rt);

    // Clears every count and announces the classes again.
    void clearAll();
    // Turns the counts into classes now; the timer calls it every 100 ms.
    void evaluateAll();

signals:
    void monitoringDeviceChanged();

protected:
    void timerEvent(QTimerEvent* event) override;

private:
    enum CountOptions { IgnoreStatus = 1, SecondSide = 2 };

    bool countMessage(uint16_t word, int commandWordNumber, uint16_t status, uint16_t errors, int options,
                      int64_t now);
    void warnUnhandledFormat(uint16_t format);

    int timer_id_ = 0;
    QString device_id_;
    std::recursive_mutex mutex_;
    Clock clock_;
    ActivityDetailedStat bus_;
    std::unique_ptr<ActivityDetailedStat> rts_[RT_NUM];
    std::atomic<uint16_t> mode_{0};
    std::atomic<uint32_t> unhandled_formats_{0}; // formats already warned about
};
