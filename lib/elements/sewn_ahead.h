#pragma once

// Stitch groups worked out on a worker ahead of the loop that sews in order, from where the
// stitches before them are foreseen to end.

#include <atomic>
#include <cstddef>
#include <memory>
#include <optional>
#include <vector>

#include "lib/exceptions.h"
#include "lib/stitch_plan/stitch_group.h"
#include "lib/workers.h"

namespace korvanell {

// Whether two starts are one, bit for bit: a start that differs only in the sign of a zero could
// still sew otherwise.
bool same_start(const std::optional<Point>& a, const std::optional<Point>& b);

// Stitch groups sewn on a worker from a foreseen start, for a loop that sews in order. They are
// taken only when the stitches before them do end at that start; otherwise their sewing is
// stopped, and the loop sews them itself.
class SewnAhead {
public:
    // `sew()` gives the groups, or nothing when it fails: the loop then meets the failure
    // itself. With `from_start` false, what is sewn does not start where the stitches before
    // end, and is taken whatever they end at.
    template <class F>
    SewnAhead(bool from_start, std::optional<Point> start, F sew) : from_start_(from_start), start_(start) {
        sewn_ = Beside<std::optional<std::vector<StitchGroup>>>(
            [sew = std::move(sew), stop = stop_.get()]() mutable {
                const ScopedStopFlag flag(*stop);
                return sew();
            },
            true);
    }
    // Stops the sewing and waits for the work under way.
    ~SewnAhead() { stop(); }
    SewnAhead(const SewnAhead&) = delete;
    SewnAhead& operator=(const SewnAhead&) = delete;

    // The groups, when the stitches before end at `actual` (none: there are none). Once.
    std::optional<std::vector<StitchGroup>> take(const std::optional<Point>& actual);
    // Asks the sewing to stop early: its groups are not wanted.
    void stop() { stop_->store(true); }

private:
    bool from_start_;
    std::optional<Point> start_;
    std::unique_ptr<std::atomic<bool>> stop_ = std::make_unique<std::atomic<bool>>(false);
    Beside<std::optional<std::vector<StitchGroup>>> sewn_;  // goes before its stop flag
};

// The sewings ahead of a loop, one place for each thing it sews in turn (an element, a piece).
// When they go, all are stopped before any is waited for.
class SewingsAhead {
public:
    explicit SewingsAhead(std::size_t n) : sewings_(n) {}
    ~SewingsAhead() {
        for (auto& sewing : sewings_)
            if (sewing) sewing->stop();
    }
    SewingsAhead(const SewingsAhead&) = delete;
    SewingsAhead& operator=(const SewingsAhead&) = delete;

    // Starts sewing the k-th ahead (see SewnAhead).
    template <class F>
    void start(std::size_t k, bool from_start, std::optional<Point> start, F sew) {
        sewings_[k].emplace(from_start, start, std::move(sew));
    }
    // The k-th's groups, when one was started and the stitches before end where it was sewn
    // from (see SewnAhead::take); its place is then empty. Waits for a sewing that is under way.
    std::optional<std::vector<StitchGroup>> take(std::size_t k, const std::optional<Point>& actual) {
        std::optional<SewnAhead>& sewing = sewings_[k];
        if (!sewing) return std::nullopt;
        std::optional<std::vector<StitchGroup>> out = sewing->take(actual);
        sewing.reset();
        return out;
    }

private:
    std::vector<std::optional<SewnAhead>> sewings_;
};

}  // namespace korvanell
