#include "shared/trace/controller_pass_schedule.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace trace {

namespace {

constexpr double kInfinite = std::numeric_limits<double>::infinity();
// Divisions of a time by an interval that fall this close to a whole number count as it.
constexpr double kWhole = 1e-9;
// The intervals kept: beyond, a range of them is kept whole (it tells too little yet to be
// worth splitting, as right after a start far from the others).
constexpr size_t kMostPieces = 64;
constexpr int64_t kMostCountsPerPiece = 64;
// Starts told on the period, counted again once passes are seen to outlast it.
constexpr size_t kStartsToRecount = 64;

// The counts of passes from a start in `from` to one in `to` that intervals within [lo, hi]
// allow: at least the gap over the longest, at most over the shortest.
ControllerPassSchedule::Range countsWithin(double lo, double hi, ControllerPassSchedule::Window from,
                                           ControllerPassSchedule::Window to)
{
    if (to.hi < from.lo)
        return {};
    const int64_t least = to.lo > from.hi ? 1 : 0;
    ControllerPassSchedule::Range r{least, int64_t(std::floor(double(to.hi - from.lo) / lo + kWhole))};
    if (!std::isinf(hi))
        r.first = std::max(least, int64_t(std::ceil(double(to.lo - from.hi) / hi - kWhole)));
    return r;
}

} // namespace

ControllerPassSchedule::ControllerPassSchedule(int64_t periodUs, Window firstStart)
    : period_us_(periodUs),
      shown_lo_(double(periodUs)),
      shown_hi_(kInfinite),
      origin_{0, firstStart},
      last_(origin_),
      anchor_(origin_)
{
}

double ControllerPassSchedule::shortest() const
{
    if (fits_)
        return double(period_us_);
    return pieces_.empty() ? std::max(double(period_us_), shown_lo_) : pieces_.front().lo;
}

double ControllerPassSchedule::longest() const
{
    if (fits_)
        return double(period_us_);
    return pieces_.empty() ? shown_hi_ : pieces_.back().hi;
}

double ControllerPassSchedule::longestShown() const
{
    return fits_ ? shown_hi_ : longest();
}

int64_t ControllerPassSchedule::intervalUs() const
{
    const double hi = longest();
    if (std::isinf(hi))
        return int64_t(shortest());
    return int64_t(std::llround((shortest() + hi) / 2));
}

void ControllerPassSchedule::atLeast(double us)
{
    if (us <= shown_lo_)
        return;
    shown_lo_ = us;
    if (shown_lo_ > shown_hi_)
        shown_hi_ = kInfinite; // the frame no longer runs as it did: what bounded it before is forgotten
    if (fits_) {
        if (us > double(period_us_))
            learnOutlasting();
        return;
    }
    clip();
}

void ControllerPassSchedule::atMost(double us)
{
    if (us >= shown_hi_)
        return;
    shown_hi_ = us;
    if (shown_hi_ < shown_lo_)
        shown_lo_ = double(period_us_);
    if (!fits_)
        clip();
}

void ControllerPassSchedule::clip()
{
    std::vector<Piece> kept;
    for (const Piece& p : pieces_) {
        const Piece in{std::max(p.lo, shown_lo_), std::min(p.hi, shown_hi_)};
        if (in.lo <= in.hi)
            kept.push_back(in);
    }
    // None left: the starts counted do not fit what the looks show (the frame ran otherwise
    // for a while); counted again from here on.
    if (kept.empty())
        kept.push_back({std::max(double(period_us_), shown_lo_), shown_hi_});
    pieces_ = kept;
}

void ControllerPassSchedule::learnOutlasting()
{
    // The starts told on the period are counted again on the intervals the looks allow.
    fits_ = false;
    pieces_ = {{std::max(double(period_us_), shown_lo_), shown_hi_}};
    for (const Window& start : told_on_period_)
        narrowTo(start);
    told_on_period_.clear();
}

ControllerPassSchedule::Range ControllerPassSchedule::counts(Window from, Window to) const
{
    if (fits_)
        return countsWithin(double(period_us_), double(period_us_), from, to);
    Range all;
    for (const Piece& p : pieces_) {
        const Range r = countsWithin(p.lo, p.hi, from, to);
        if (r.empty())
            continue;
        all = all.empty() ? r : Range{std::min(all.first, r.first), std::max(all.last, r.last)};
    }
    return all;
}

bool ControllerPassSchedule::narrowTo(Window start)
{
    std::vector<Piece> kept;
    const Window& from = origin_.at;
    for (const Piece& p : pieces_) {
        const Range r = countsWithin(p.lo, p.hi, from, start);
        if (r.empty())
            continue;
        if (r.first == 0 || r.last - r.first >= kMostCountsPerPiece || kept.size() >= kMostPieces) {
            kept.push_back(p); // too many counts to tell apart yet
            continue;
        }
        for (int64_t d = r.first; d <= r.last; ++d) {
            const Piece in{std::max(p.lo, double(start.lo - from.hi) / double(d)),
                           std::min(p.hi, double(start.hi - from.lo) / double(d))};
            if (in.lo <= in.hi + kWhole)
                kept.push_back({in.lo, std::max(in.lo, in.hi)});
        }
    }
    if (kept.empty())
        return false;
    std::sort(kept.begin(), kept.end(), [](const Piece& a, const Piece& b) { return a.lo < b.lo; });
    std::vector<Piece> merged;
    for (const Piece& p : kept) {
        if (!merged.empty() && p.lo <= merged.back().hi)
            merged.back().hi = std::max(merged.back().hi, p.hi);
        else
            merged.push_back(p);
    }
    if (merged.size() > kMostPieces)
        merged = {{merged.front().lo, merged.back().hi}};
    pieces_ = merged;
    return true;
}

void ControllerPassSchedule::narrowBetween(Start from, Start to)
{
    const auto passes = double(to.pass - from.pass);
    const double lo = double(to.at.lo - from.at.hi) / passes;
    const double hi = double(to.at.hi - from.at.lo) / passes;
    std::vector<Piece> kept;
    for (const Piece& p : pieces_) {
        const Piece in{std::max(p.lo, lo), std::min(p.hi, hi)};
        if (in.lo <= in.hi)
            kept.push_back(in);
    }
    if (!kept.empty()) // else the passes were not evenly spaced there: nothing learnt
        pieces_ = kept;
}

ControllerPassSchedule::Range ControllerPassSchedule::passesAt(Window start, int64_t lowest) const
{
    // From pass 0, and from the start placed before (whose number may be short of it).
    const Range counted = counts(origin_.at, start);
    if (counted.empty() || (placed_ && counts(last_.at, start).empty()))
        return {};
    return {std::max(lowest, origin_.pass + counted.first), origin_.pass + counted.last};
}

ControllerPassSchedule::Placed ControllerPassSchedule::place(Window start, int64_t lowest, bool keep)
{
    Placed out;
    if (!fits_ && keep && !narrowTo(start))
        return out; // no interval puts a whole number of passes before it
    const Range counted = counts(origin_.at, start);
    if (counted.empty())
        return out;
    const Range fromOrigin{std::max(lowest, origin_.pass + counted.first), origin_.pass + counted.last};
    if (fromOrigin.empty())
        return out; // fewer passes than were already counted
    Range fromLast{fromOrigin.first, fromOrigin.last};
    bool followsTold = false;
    if (placed_) {
        const Range after = counts(last_.at, start);
        if (after.empty())
            return out;
        fromLast = {last_.pass + after.first, last_.pass + after.last};
        // The count from the start before, as numbered: told, and not below numbers given.
        followsTold = fromLast.first == fromLast.last && fromLast.first >= lowest;
    }
    const int64_t fewest = std::max(fromOrigin.first, fromLast.first);
    out.pass = fewest;
    out.told = fromOrigin.first == fromOrigin.last && fromOrigin.first >= fromLast.first;
    out.followsTold = followsTold;
    out.madeUp = followsTold ? fewest - fromLast.first : 0;
    last_.pass += out.madeUp; // numbered on from the passes made up
    anchor_.pass += out.madeUp;
    if (keep) {
        // Counted from the start where the counts from one start to the next were last not
        // told: the passes since are known, which narrows the intervals by all of them.
        if (!followsTold || !placed_)
            anchor_ = {out.pass, start};
        else if (!fits_ && out.pass > anchor_.pass)
            narrowBetween(anchor_, {out.pass, start});
        placed_ = true;
        last_ = {out.pass, start};
        if (fits_ && out.told) {
            told_on_period_.push_back(start);
            if (told_on_period_.size() > kStartsToRecount)
                told_on_period_.erase(told_on_period_.begin());
        }
    }
    return out;
}

void ControllerPassSchedule::restartAt(int64_t pass, Window start)
{
    origin_ = {pass, start};
    last_ = origin_;
    anchor_ = origin_;
    placed_ = true;
    told_on_period_.clear();
    if (!fits_)
        pieces_ = {{std::max(double(period_us_), shown_lo_), shown_hi_}};
}

} // namespace trace
