#pragma once
// The adapter's time-tag timer counts 65536 ticks and begins again: a tag alone tells a
// time only within one round (131 ms on the 2 us tick, 4.19 s on the 64 us one). The
// watcher reads the timer at every poll between two readings of the wall clock; the whole
// rounds between two readings are the nearest whole number of rounds in (the wall time
// between them - the timer's own difference). That is exact while the two readings' delays
// between the timer and the wall clock differ by less than half a round; the wall readings
// around each timer reading bound those delays, so a reading held up for longer is known
// (and the rounds across it are then a guess the caller marks). A guess takes the fewest rounds
// the wall readings allow, and the reading after it counts from the last reading no guess
// entered, so that the guess stays with the batch placed on it.
//
// From the readings the timer is counted on without wrapping (microseconds since the first
// reading's round began), and a batch of messages written between two readings is placed on
// that count: the newest as old as the timer says, each one before it earlier by the tag
// difference. The messages came after the reading before (the stack's writer stood behind
// them then), which bounds how far back they may lie: when a round more before them would
// still fit after that bound, the rounds are not told by the timer and the batch is marked.
//
// A terminal may start its timer again at a synchronize (zeroed, or loaded with the
// synchronize's data word). Its timer then moves by more or less than the wall clock between
// two readings, and the count goes on by the wall time between them instead (finer than a
// millisecond where the clock tells microseconds). In a batch, the messages from the last
// synchronize on stand on the timer as the reading found it, those before the first one on
// the timer as the last reading before that synchronize found it; the synchronizes between
// those two have no reading of their own: their places are shared out evenly and marked as
// not timed. A synchronize is stored when it ends, but starts the timer as it begins: a reading
// may find the timer started again while the synchronize is not yet in the stack (it was on
// the bus as the writer's position was taken, or began between that and the timer's reading).
// Every message read with that reading came before it, on the timer as it ran before; so does
// any message before the synchronize that the next poll reads. Such a restart stays unread
// until a batch brings its synchronize, and the reading before it is kept for the messages
// before that synchronize. Where the batch brings a synchronize of its own as well (a poll
// late by most of a frame, then held up before the timer), the reading cannot time the
// messages from that synchronize on: they are marked and placed as early as the writer's
// positions allow.

#include <QtGlobal>

#include <cstdint>
#include <vector>

namespace trace {

// A message is stored when it ends, up to about a millisecond after it began (its time tag):
// one begun just before a reading of the timer may come with the batch after it.
constexpr int64_t kLateCompletionUs = 2000;

class TimerRounds {
public:
    // `mayJump`: the timer may be started again by the messages it times.
    explicit TimerRounds(uint64_t unitUs, bool mayJump = false);

    // A reading of the timer made between the wall readings `wallBeforeMs` and
    // `wallAfterMs` (a monotonic millisecond clock), the same moments in microseconds. False
    // when the whole rounds since the previous reading cannot be told (the first reading
    // tells them).
    bool read(uint16_t timer, qint64 wallBeforeMs, qint64 wallAfterMs, qint64 wallBeforeUs, qint64 wallAfterUs);
    bool started() const { return started_; }
    // A reading of the timer failed: the count stands where the last one left it, and a batch placed
    // on it may hide any number of rounds more.
    void notRead();
    // The count at the last reading and at the one before it, in microseconds.
    int64_t nowUs() const { return now_us_; }
    int64_t previousUs() const { return previous_us_; }
    uint16_t timer() const { return timer_; }
    int64_t roundUs() const { return round_us_; }
    // The timer moved otherwise than the wall clock between the last two readings (it was
    // started again): the count went on by the wall time.
    bool jumped() const { return jumped_; }
    // The reading before stood on guessed rounds, and this one was counted from the last reading
    // no guess entered: the count moved by whatever rounds the guess missed.
    bool settledAGuess() const { return settled_guess_; }
    // Microseconds from a tag to the last reading, less than a round.
    int64_t ageOf(uint16_t tag) const;

    struct Placed {
        std::vector<int64_t> atUs; // on the count, one per tag, in the batch's order
        // The rounds before the batch are not told: a round earlier would fit as well (then
        // neither are those within it, nor the newest message's age), or the batch does not fit
        // after the message before it.
        bool uncertain = false;
        // Messages whose time after the one before is not told (the timer started again
        // where no reading shows by how much); none when empty.
        std::vector<bool> untimed;
    };
    // Places the tags of one batch, oldest first, written before the last reading. `afterUs`:
    // the messages came no earlier (on the count); `storedByUs`: every one of them was stored
    // by then (the writer's position was taken); `previousUs`: the message before them, or
    // none when `hasPrevious` is false. `movedTimer`, empty or one per tag: the message
    // started the timer again, its own tag counting on from there. `laterRestart`: a
    // synchronize stored after the writer's position was taken may have started the timer
    // again before the last reading, which then does not time the batch's last synchronize.
    // A batch that brings the synchronize of a restart seen unread settles it. `afterLoss`:
    // messages may be missing before the batch (the stack ran over, or a lap may have gone
    // unseen): the synchronizes lost with them started the timer again, so no reading before
    // tells the timer the batch's first messages ran on.
    Placed place(const std::vector<uint16_t>& tags, const std::vector<bool>& movedTimer, int64_t afterUs,
                 int64_t storedByUs, bool hasPrevious, int64_t previousUs, uint16_t previousTag,
                 bool laterRestart = false, bool afterLoss = false);
    // The wall reading just before the last reading of the timer.
    qint64 wallBeforeMs() const { return wall_before_ms_; }

private:
    int64_t ticksUs(uint16_t from, uint16_t to) const;
    // The last reading stands for the count as no guess entered it.
    void keepAsSure();
    // The batch brings a synchronize whose restart the last reading did not tell from the
    // timer running on (it moved the timer by about a tick or two): the count goes on by the
    // wall clock there after all, as at a restart a reading finds.
    void goByWallAtRestart();
    // A batch placed back from the reading that a round earlier would fit as well: the rounds its
    // steps hide together (the one from its newest message to the reading too) are shared out
    // among them (trace::hiddenRoundsBySteps), from `earliestUs` on.
    void spreadHiddenRounds(const std::vector<uint16_t>& tags, int64_t earliestUs, Placed& placed) const;
    // A batch placed after the message before it, where the count would put it before that: marks
    // the messages after each step that may hide some of the rounds the readings allow.
    void markStepsThatMayHide(const std::vector<uint16_t>& tags, Placed& placed) const;
    // The newest at the last reading, each one before it earlier by the tag difference.
    void placeBackFromReading(const std::vector<uint16_t>& tags, size_t from, Placed& placed) const;
    // Tags [from, to) forward from a reading of the timer they ran on (`timer`, at `atUs` on the
    // count): the first one after it, or begun just before it and stored when it ended.
    void placeForwardFrom(const std::vector<uint16_t>& tags, size_t from, size_t to, uint16_t timer, int64_t atUs,
                          Placed& placed) const;
    Placed placeAcrossSyncs(const std::vector<uint16_t>& tags, const std::vector<size_t>& syncs, int64_t afterUs,
                            int64_t storedByUs, bool hasPrevious, int64_t previousUs, bool laterRestart,
                            bool afterLoss);
    // The messages from the batch's last synchronize on, placed back from the reading, would
    // begin before the writer's position at the check before, or end after it was taken at this
    // one, or the timer reads less than their tags span: the reading found the timer started
    // again by a later synchronize, stored after the position was taken; or such a synchronize
    // may have started it before the reading (`laterRestart`). Their time is not told: they
    // are placed to begin at `earliestUs`, marked, and stand for the timer until that restart
    // comes.
    bool tailOutsideTheBatch(const std::vector<uint16_t>& tags, size_t last, int64_t afterUs, int64_t storedByUs,
                             int64_t earliestUs, bool laterRestart, Placed& placed);

    int64_t unit_us_;
    int64_t round_us_;
    bool may_jump_;
    bool started_ = false;
    uint16_t timer_ = 0;
    int64_t now_us_ = 0;
    qint64 wall_before_ms_ = 0;
    qint64 wall_after_ms_ = 0;
    qint64 wall_before_us_ = 0;
    qint64 wall_after_us_ = 0;
    // The wall clock (microseconds) where the count began, and how far apart the wall
    // readings lay around the reading at which the count last went by the wall clock (or, before
    // the first restart, was set against it by a reading bounded more finely than the first).
    qint64 wall_origin_us_ = 0;
    qint64 anchor_width_us_ = 0;
    // The two as they stood before the last reading.
    qint64 origin_before_reading_us_ = 0;
    qint64 anchor_before_reading_us_ = 0;
    // The reading before the last one.
    uint16_t previous_timer_ = 0;
    int64_t previous_us_ = 0;
    bool jumped_ = false;
    // The last reading whose count no guess entered (every step to it told, or told from such a
    // reading), for a timer that runs on (not started again by a synchronize): where the rounds
    // since the reading before are a guess, the next reading counts from this one instead, so
    // that the guess never carries over.
    bool sure_ = true;
    uint16_t sure_timer_ = 0;
    int64_t sure_us_ = 0;
    qint64 sure_before_ms_ = 0;
    qint64 sure_after_ms_ = 0;
    bool settled_guess_ = false;
    // How many rounds more than the count says the wall readings allow since the reading before (a
    // guess takes the fewest).
    int64_t more_rounds_ = 0;
    // The wall clock bounded the time between the two readings finely enough to time by it.
    bool jump_timed_ = false;
    // The count has gone by the wall clock at a restart.
    bool went_by_wall_ = false;
    // A reading found the timer started again by a synchronize no batch has brought yet; it
    // was so before the last reading (`earlier_unread_`). The last reading before that restart:
    // the timer the messages before the synchronize ran on.
    bool restart_unread_ = false;
    bool earlier_unread_ = false;
    uint16_t base_timer_ = 0;
    int64_t base_us_ = 0;
    // The base is no reading but a guess (tailOutsideTheBatch): the step from it to the restart
    // still unread is not told.
    bool base_guessed_ = false;
    // The guess was made only because a synchronize stored after the writer's position was
    // taken may have started the timer before the reading: no reading may have found that
    // restart (so the one before it ran on from the batch's last synchronize, or from the
    // later one); as it was before the last reading (`earlier_maybe_`).
    bool restart_maybe_ = false;
    bool earlier_maybe_ = false;
};

} // namespace trace
