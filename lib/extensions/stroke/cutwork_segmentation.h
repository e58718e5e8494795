#pragma once

// Cutting lines for machines that cut fabric with up to four cutwork needles, each able to
// cut only within a range of directions: every selected stroke is split into runs of
// consecutive segments whose direction lies in one needle's range, and each run becomes a
// running-stitch path carrying that needle's number and colour.

#include <string>
#include <vector>

#include "lib/extensions/base.h"
#include "toolkit/point.h"

namespace korvanell {

// One needle's range of directions, in whole degrees from 0 to 180; a range whose start is
// above its end + 1 wraps past 180.
struct CutworkSector {
    int needle = 1;
    long long start = 0;
    long long end = 0;
    std::string color;
    std::vector<toolkit::Point> run;

    bool off() const { return start == end; }
    bool contains(long long direction) const;
};

class CutworkSegmentation : public KorvanellExtension {
public:
    CutworkSegmentation();
    void effect() override;

    // The direction of the segment from `from` to `to` in whole degrees, 0 to 180: the angle
    // of the vector from `to` back to `from`, rounded half to even, a line and its reverse
    // counting as one direction.
    static long long segment_direction(toolkit::Point from, toolkit::Point to);

private:
    struct WrittenRun {
        int needle;
        host::Node path;
    };
    void write_run(CutworkSector& sector, const host::Node& stroke_node);
    std::vector<WrittenRun> runs_;
};

}  // namespace korvanell
