#pragma once

// Sewing fills ahead of the loop that embroiders a design's elements in order.
//
// A fill starts where the stitches before it end, so the elements are embroidered one after
// the other. Most fills, though, end where the shapes alone tell: a fill of one piece apart
// from the next fill at its point nearest to it, a tatami fill otherwise on the outline of the
// piece it sews last, nearest that point. A fill that follows one such fill is sewn on the
// workers from there while the elements before it are embroidered, and its groups are taken
// only when the stitches before it do end there, to the bit; otherwise it is sewn again in
// order. Either way the groups are the ones the loop alone would give.
//
// What runs ahead reads only its own element and what was worked out for the next one before
// it started (the next element's key and the point where this one should end: see
// EmbroideryElement::next_stitch), so no geometry is read on two threads at once. Elements
// that may change the document while they are embroidered (a clone's copy, a guided fill's
// metadata) are sewn with nothing running ahead, and nothing is sewn ahead past them. An
// element followed by one is sewn ahead only when its end was worked out before anything ran
// ahead: the last of a clone's copy, which leads into whatever follows the clone.

#include <atomic>
#include <cstddef>
#include <memory>
#include <optional>
#include <vector>

#include "lib/elements/element.h"
#include "lib/elements/sewn_ahead.h"
#include "lib/workers.h"

namespace korvanell {

class SewingAhead {
public:
    // For embroidering list[0], list[1], ... in order, `after` following the last; the list
    // outlives this, and its elements stay until their own embroider has returned. `depth`:
    // how many elements may be sewn ahead at a time (0: none).
    SewingAhead(const std::vector<std::shared_ptr<EmbroideryElement>>& list, std::size_t depth,
                const EmbroideryElement* after = nullptr);
    // Stops and waits for what is still running ahead (see SewingsAhead).
    ~SewingAhead() = default;
    SewingAhead(const SewingAhead&) = delete;
    SewingAhead& operator=(const SewingAhead&) = delete;

    // list[i]->embroider(last, list[i + 1]) (`after` for the last), for i = 0, 1, ... in turn.
    std::vector<StitchGroup> embroider(std::size_t i, const StitchGroup* last);

    // How many elements were embroidered from what was sewn ahead for them.
    std::size_t taken() const { return taken_; }

    // How far ahead the export sews: one element for each worker beside the calling thread.
    static std::size_t default_depth();

private:
    // Starts the elements that may run while list[i] is embroidered.
    void start_ahead(std::size_t i);
    // Whether list[k] may be embroidered while others are sewn ahead.
    bool lets_others_run(std::size_t k) const;
    struct End {
        bool known = false;
        std::optional<Point> point;
    };
    // Where list[j] will end, when that can be told before it is sewn: a fill of one piece
    // leading into a fill whose shape lies apart from its own ends at the point nearest to it;
    // a tatami fill otherwise on the outline of the piece it sews last (see
    // FillStitch::foreseen_end), once it is known where it starts. Not known yet while that
    // start is not; known without a point when it cannot be foreseen. Asked only while neither
    // is sewn ahead; kept once known.
    End predicted_end(std::size_t j);

    // The element after list[k].
    const EmbroideryElement* next(std::size_t k) const;

    const std::vector<std::shared_ptr<EmbroideryElement>>& list_;
    std::size_t depth_;
    const EmbroideryElement* after_;
    bool on_;
    SewingsAhead ahead_;
    std::size_t taken_ = 0;
    // Every element before this one has been looked at by start_ahead.
    std::size_t looked_ = 0;
    // Where each fill is expected to end, when that is foreseen (see predicted_end).
    std::vector<End> ends_;
    // Where each element starts: for the one being embroidered, where the stitches before it
    // end (none when it does not start from them); for one sewn ahead, where it was sewn from.
    std::vector<End> starts_;
    // Where the last element is to end (see next_stitch), when worked out at the start.
    std::optional<std::optional<Point>> last_end_;
};

}  // namespace korvanell
