/*
 * Converts path data to subpaths of cubic nodes and back, and maps, flattens and measures them.
 * The constructor feeds each absolute command to SuperPathBuilder, which tracks the pen and the
 * start of the subpath, and then takes over the builder's list. A segment is spread over two
 * nodes: its first control is the third entry of the earlier node, its second control the first
 * entry of the later one. Code that needs the curves therefore walks neighbouring pairs of nodes,
 * and a subpath of one node has a position but no segment.
 */
#include "host/superpath.h"

#include "host/bezier.h"

namespace host {

namespace {

// While open_ is true, the last subpath in the result is the one being drawn and current_ equals
// its last on-curve point. After close() the pen rests on start_ with open_ false, so a further
// close() does nothing.
class SuperPathBuilder {
public:
    CubicSuperPath result;

    void move(const Point& p) {
        result.push_back({CspNode{p, p, p}});
        start_ = p;
        current_ = p;
        open_ = true;
    }

    void cubic(const Point& c1, const Point& c2, const Point& end) {
        ensure_open();
        CspSubpath& sub = result.back();
        // The last node was stored with its outgoing control on its own point, and only the
        // segment that leaves it sets the real one. The node added next gets the same provisional
        // control, which stays if the subpath ends there.
        sub.back()[2] = c1;
        sub.push_back({c2, end, end});
        current_ = end;
    }

    void line(const Point& p) { cubic(current_, p, p); }

    void close() {
        if (!open_) return;
        // The comparison is exact: a pen already on the start adds no zero-length segment, while
        // the smallest difference adds a straight one.
        if (!(current_ == start_)) line(start_);
        current_ = start_;
        open_ = false;
    }

    const Point& current() const { return current_; }

private:
    Point start_{0, 0};
    Point current_{0, 0};
    bool open_ = false;

    // A drawing command after a close-path (or at the very start of hand-made commands)
    // begins a new subpath where the pen is.
    void ensure_open() {
        if (!open_) move(current_);
    }
};

}  // namespace

CubicSuperPath::CubicSuperPath(const Path& path) {
    SuperPathBuilder b;
    Point last_cubic_control{}, last_quad_control{};
    char previous = 0;
    for (const PathCommand& cmd : path.to_absolute()) {
        const Point cur = b.current();
        switch (cmd.letter) {
            case 'M': b.move({cmd[0], cmd[1]}); break;
            case 'L': b.line({cmd[0], cmd[1]}); break;
            case 'H': b.line({cmd[0], cur.y}); break;
            case 'V': b.line({cur.x, cmd[0]}); break;
            case 'C':
                b.cubic({cmd[0], cmd[1]}, {cmd[2], cmd[3]}, {cmd[4], cmd[5]});
                last_cubic_control = {cmd[2], cmd[3]};
                break;
            case 'S': {
                // The first control mirrors the previous second control through the pen: with the
                // pen at (10, 0) and that control at (8, 3) it is (12, -3). After any other
                // command it is the pen itself.
                const Point c1 = (previous == 'C' || previous == 'S') ? cur * 2 - last_cubic_control : cur;
                b.cubic(c1, {cmd[0], cmd[1]}, {cmd[2], cmd[3]});
                last_cubic_control = {cmd[0], cmd[1]};
                break;
            }
            case 'Q':
            case 'T': {
                Point ctl, end;
                if (cmd.letter == 'Q') {
                    ctl = {cmd[0], cmd[1]};
                    end = {cmd[2], cmd[3]};
                } else {
                    // A run of T commands keeps mirroring, because the derived control is stored
                    // below as the next one to reflect. After "Q 5 10 10 0", "T 20 0" uses (15,
                    // -10).
                    ctl = (previous == 'Q' || previous == 'T') ? cur * 2 - last_quad_control : cur;
                    end = {cmd[0], cmd[1]};
                }
                const CubicBezier c = quadratic_to_cubic(cur, ctl, end);
                // The first point of the cubic is skipped because it is the pen position, which
                // the last node already holds.
                b.cubic(c[1], c[2], c[3]);
                last_quad_control = ctl;
                break;
            }
            case 'A':
                for (const CubicBezier& c :
                     arc_to_cubics(cur, cmd[0], cmd[1], cmd[2], cmd[3] != 0, cmd[4] != 0, {cmd[5], cmd[6]}))
                    b.cubic(c[1], c[2], c[3]);
                break;
            case 'Z': b.close(); break;
            default: break;
        }
        // Set for every letter, so that a line, move or close between two curves stops the later
        // one from reflecting an outdated control.
        previous = cmd.letter;
    }
    static_cast<std::vector<CspSubpath>&>(*this) = std::move(b.result);
}

Path CubicSuperPath::to_path() const {
    std::vector<PathCommand> out;
    for (const CspSubpath& sub : *this) {
        if (sub.empty()) continue;
        out.push_back(PathCommand('M', {sub[0][1].x, sub[0][1].y}));
        for (std::size_t i = 1; i < sub.size(); ++i) {
            const CspNode& prev = sub[i - 1];
            const CspNode& node = sub[i];
            // Straight means that both controls equal their own ends exactly. A cubic whose
            // controls lie elsewhere on the chord is still written as "C".
            if (prev[2] == prev[1] && node[0] == node[1])
                out.push_back(PathCommand('L', {node[1].x, node[1].y}));
            else
                out.push_back(PathCommand('C', {prev[2].x, prev[2].y, node[0].x, node[0].y, node[1].x, node[1].y}));
        }
    }
    return Path(std::move(out));
}

CubicSuperPath CubicSuperPath::transform(const Transform& t) const {
    CubicSuperPath out = *this;
    for (CspSubpath& sub : out)
        for (CspNode& node : sub)
            for (Point& p : node) p = t.apply(p);
    return out;
}

void CubicSuperPath::flatten(double flatness) {
    std::vector<Point> points;
    for (CspSubpath& sub : *this) {
        if (sub.empty()) continue;
        points.clear();
        points.push_back(sub[0][1]);
        for (std::size_t i = 1; i < sub.size(); ++i) {
            const CspNode& prev = sub[i - 1];
            const CspNode& node = sub[i];
            subdivide_cubic({prev[1], prev[2], node[0], node[1]}, flatness, points);
            // The subdivision is given the list to extend, and the segment's end is added here, so
            // the original node survives even when nothing was halved.
            points.push_back(node[1]);
        }
        sub = points_to_subpath(points);
    }
}

std::vector<std::vector<Point>> CubicSuperPath::flattened_points(double flatness) const {
    std::vector<std::vector<Point>> out;
    out.reserve(size());
    // One scratch list for the halving, then one exact allocation per subpath.
    std::vector<Point> points;
    for (const CspSubpath& sub : *this) {
        points.clear();
        // An empty subpath still yields an empty list, which keeps the indices of the result in
        // step with the subpaths.
        if (!sub.empty()) points.push_back(sub[0][1]);
        for (std::size_t i = 1; i < sub.size(); ++i) {
            const CspNode& prev = sub[i - 1];
            const CspNode& node = sub[i];
            subdivide_cubic({prev[1], prev[2], node[0], node[1]}, flatness, points);
            points.push_back(node[1]);
        }
        out.emplace_back(points.begin(), points.end());
    }
    return out;
}

Box CubicSuperPath::bounding_box() const {
    Box box;
    for (const CspSubpath& sub : *this) {
        if (sub.empty()) continue;
        // Added on its own so that a subpath of a single node still counts towards the box.
        box.add(sub[0][1]);
        for (std::size_t i = 1; i < sub.size(); ++i)
            box.add(cubic_bounding_box({sub[i - 1][1], sub[i - 1][2], sub[i][0], sub[i][1]}));
    }
    return box;
}

std::vector<Point> strip_control_points(const CspSubpath& subpath) {
    std::vector<Point> out;
    out.reserve(subpath.size());
    for (const CspNode& node : subpath) out.push_back(node[1]);
    return out;
}

CspSubpath points_to_subpath(const std::vector<Point>& points) {
    CspSubpath sub;
    sub.reserve(points.size());
    for (const Point& p : points) sub.push_back({p, p, p});
    return sub;
}

// A path member, defined here so that paths need not know the superpath built from them.
CubicSuperPath Path::to_superpath() const { return CubicSuperPath(*this); }

}  // namespace host
