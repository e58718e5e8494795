#include "lib/elements/sew_ahead.h"

#include <algorithm>
#include <utility>

#include "lib/debug/debug.h"
#include "lib/elements/fill_stitch.h"
#include "lib/exceptions.h"
#include "lib/utils/cache.h"

namespace korvanell {

namespace {

const FillStitch* as_fill(const EmbroideryElement* element) { return dynamic_cast<const FillStitch*>(element); }

}  // namespace

SewingAhead::SewingAhead(const std::vector<std::shared_ptr<EmbroideryElement>>& list, std::size_t depth,
                         const EmbroideryElement* after)
    : list_(list),
      depth_(depth),
      after_(after),
      on_(depth > 0 && worker_count() > 1 && !debug().enabled()),
      ahead_(list.size()),
      ends_(list.size()),
      starts_(list.size()) {
    // The list's last element leads into what follows the list, which may change the document
    // when asked about (a clone resolves its copy): that is done now, before anything runs ahead.
    if (on_ && after_ && !list_.empty() && lets_others_run(list_.size() - 1))
        last_end_ = list_.back()->next_stitch(after_);
}

const EmbroideryElement* SewingAhead::next(std::size_t k) const {
    return k + 1 < list_.size() ? list_[k + 1].get() : after_;
}

std::size_t SewingAhead::default_depth() { return worker_count() - 1; }

bool SewingAhead::lets_others_run(std::size_t k) const {
    // Other kinds may copy a node to work on (a ripple's guide, a satin's edit), and a guided
    // fill may write the document's missing metadata.
    const FillStitch* fill = as_fill(list_[k].get());
    return fill && fill->method() != FillMethod::guided_fill;
}

SewingAhead::End SewingAhead::predicted_end(std::size_t j) {
    End& known = ends_[j];
    if (known.known) return known;
    const FillStitch* fill = as_fill(list_[j].get());
    const FillStitch* following = as_fill(next(j));
    if (!fill || !following || !fill->uses_next_element()) return known = {true, std::nullopt};
    bool apart = false;
    const std::optional<Point> point = fill->next_stitch(following, &apart);
    if (!point) return known = {true, std::nullopt};
    // A fill of one piece ends where it was asked to unless the next shape meets it.
    if (apart && fill->cached_shape().num_geometries() == 1) return known = {true, point};
    // Otherwise the point may lie inside, off every row's end, or on another piece than the
    // one sewn last, which depends on where the fill starts: until that is known, so is not
    // the end.
    const End& start = starts_[j];
    if (!start.known) return {};
    return known = {true, fill->foreseen_end(start.point, *point)};
}

void SewingAhead::start_ahead(std::size_t i) {
    if (!on_ || !lets_others_run(i)) return;
    looked_ = std::max(looked_, i + 1);
    const std::size_t end = std::min(list_.size(), i + 1 + depth_);
    for (; looked_ < end; ++looked_) {
        const std::size_t k = looked_;
        // Nothing is sewn ahead past an element that may change the document: the loop waits
        // there until it has been embroidered.
        if (!lets_others_run(k)) return;
        EmbroideryElement& element = *list_[k];
        const FillStitch* fill = as_fill(&element);
        // A small fill is sewn in order sooner than a worker would take it up.
        if (!fill || fill->method() == FillMethod::guided_fill || !fill->worth_a_worker()) continue;
        // Where an element ends may depend on the element after it, which may change the
        // document to answer (a clone): only the end of the list's last one was worked out
        // before anything ran ahead.
        const EmbroideryElement* next = this->next(k);
        const bool last_before_after = k + 1 == list_.size() && after_;
        if (last_before_after ? !last_end_ : next && !as_fill(next)) continue;
        // A fill whose stitches are in the cache is read from there.
        if (element.caches_stitches() && !is_cache_disabled()) {
            try {
                if (get_stitch_plan_cache().contains(element.get_cache_key(std::nullopt, nullptr))) continue;
            } catch (const CacheDatabaseError&) {
                continue;
            }
        }
        std::optional<Point> start;
        if (element.uses_previous_stitch()) {
            const End before = predicted_end(k - 1);
            // Where the one before ends is told once it is known where that one starts: the
            // window waits here for it rather than passing it by, so that a deep window sews
            // ahead whatever a shallow one would.
            if (!before.known) return;
            if (!before.point) continue;
            start = before.point;
        }
        starts_[k] = {true, start};
        // Worked out here, before the sewing starts, so that the next element's shape is not
        // read there while it may be sewn ahead itself.
        predicted_end(k);
        const std::optional<Point> end = last_before_after ? *last_end_ : element.next_stitch(next);
        ahead_.start(k, element.uses_previous_stitch(), start,
                     [element = &element, next, start, end] { return element->sew_ahead(start, next, end); });
    }
}

std::vector<StitchGroup> SewingAhead::embroider(std::size_t i, const StitchGroup* last) {
    std::optional<Point> actual;
    if (last && !last->stitches.empty()) actual = Point(last->stitches.back().x, last->stitches.back().y);
    if (!ends_[i].known) starts_[i] = {true, list_[i]->uses_previous_stitch() ? actual : std::nullopt};
    start_ahead(i);
    std::optional<std::vector<StitchGroup>> sewn = ahead_.take(i, actual);
    if (sewn) ++taken_;
    return list_[i]->embroider(last, next(i), std::move(sewn));
}

}  // namespace korvanell
