#include "convert/Alignment.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_map>

namespace qz {

namespace {

// A stretch of up to this many elements (both sides together) is aligned
// exactly; a longer one is anchored first and its search bounded.
constexpr std::int64_t exactSize = 4096;
constexpr std::int64_t smallestCostLimit = 256;

class Aligner {
public:
    Aligner(std::span<const std::uint64_t> a, std::span<const std::uint64_t> b,
            std::vector<std::int32_t>& match)
        : a_(a), b_(b), match_(match)
    {
    }

    void run()
    {
        Range whole{0, static_cast<std::int64_t>(a_.size()), 0,
                    static_cast<std::int64_t>(b_.size())};
        strip(whole);
        // One entry per diagonal k = x - y of what is left, from
        // a0 - b1 - 1 to a1 - b0 + 1: nothing to hold when little differs.
        if (whole.a0 < whole.a1 && whole.b0 < whole.b1) {
            const auto diagonals =
                static_cast<std::size_t>((whole.a1 - whole.a0) + (whole.b1 - whole.b0) + 3);
            forward_.resize(diagonals);
            backward_.resize(diagonals);
            offset_ = whole.b1 + 1 - whole.a0;
        }
        pending_.push_back(whole);
        while (!pending_.empty()) {
            Range range = pending_.back();
            pending_.pop_back();
            compare(range);
        }
    }

private:
    struct Range {
        std::int64_t a0, a1, b0, b1;  // [a0, a1) of a against [b0, b1) of b
        bool anchorless = false;      // a part of a range that had no anchor
    };
    struct Point {
        std::int64_t x, y;
    };

    void keep(std::int64_t x, std::int64_t y) { match_[x] = static_cast<std::int32_t>(y); }

    // Keeps the common prefix and suffix of the range and leaves the rest.
    void strip(Range& r)
    {
        while (r.a0 < r.a1 && r.b0 < r.b1 && a_[r.a0] == b_[r.b0])
            keep(r.a0++, r.b0++);
        while (r.a0 < r.a1 && r.b0 < r.b1 && a_[r.a1 - 1] == b_[r.b1 - 1])
            keep(--r.a1, --r.b1);
    }

    void compare(Range r)
    {
        strip(r);
        if (r.a0 == r.a1 || r.b0 == r.b1)
            return;  // only removed or only added elements are left
        const std::int64_t size = (r.a1 - r.a0) + (r.b1 - r.b0);
        if (size > exactSize && !r.anchorless && anchor(r))
            return;
        const std::int64_t costLimit =
            size <= exactSize
                ? size
                : std::max(smallestCostLimit,
                           static_cast<std::int64_t>(std::sqrt(static_cast<double>(size))));
        Point split = middle(r, costLimit);
        if ((split.x == r.a0 && split.y == r.b0) || (split.x == r.a1 && split.y == r.b1))
            return;  // cannot happen after the prefix and suffix; keeps nothing
        const bool anchorless = size > exactSize;
        pending_.push_back({split.x, r.a1, split.y, r.b1, anchorless});
        pending_.push_back({r.a0, split.x, r.b0, split.y, anchorless});
    }

    // Patience: the elements that occur exactly once on each side of the
    // range, kept in the longest order that both sides agree on; the
    // stretches between them are compared on their own. False when no
    // element occurs once on both sides.
    bool anchor(const Range& r)
    {
        struct Seen {
            std::int64_t inA = 0, inB = 0;
            std::int64_t x = 0, y = 0;
        };
        std::unordered_map<std::uint64_t, Seen> seen;
        seen.reserve(static_cast<std::size_t>(r.a1 - r.a0));
        for (std::int64_t x = r.a0; x < r.a1; ++x) {
            Seen& s = seen[a_[x]];
            ++s.inA;
            s.x = x;
        }
        for (std::int64_t y = r.b0; y < r.b1; ++y) {
            auto found = seen.find(b_[y]);
            if (found != seen.end()) {
                ++found->second.inB;
                found->second.y = y;
            }
        }
        std::vector<Point> unique;  // in the order of a
        for (std::int64_t x = r.a0; x < r.a1; ++x) {
            const Seen& s = seen.find(a_[x])->second;
            if (s.inA == 1 && s.inB == 1)
                unique.push_back({x, s.y});
        }
        seen = {};
        if (unique.empty())
            return false;

        // The longest run of them whose places in b rise.
        std::vector<std::size_t> tails;  // index into unique of each length's best end
        std::vector<std::size_t> before(unique.size());
        for (std::size_t i = 0; i < unique.size(); ++i) {
            auto place = std::lower_bound(tails.begin(), tails.end(), unique[i].y,
                                          [&](std::size_t t, std::int64_t y) {
                                              return unique[t].y < y;
                                          });
            before[i] = place == tails.begin() ? i : *(place - 1);
            if (place == tails.end())
                tails.push_back(i);
            else
                *place = i;
        }
        std::vector<Point> anchors;
        for (std::size_t i = tails.back();; i = before[i]) {
            anchors.push_back(unique[i]);
            if (before[i] == i)
                break;
        }
        // anchors run from the last to the first.
        Point end{r.a1, r.b1};
        for (const Point& p : anchors) {
            keep(p.x, p.y);
            pending_.push_back({p.x + 1, end.x, p.y + 1, end.y});
            end = p;
        }
        pending_.push_back({r.a0, end.x, r.b0, end.y});
        return true;
    }

    std::int64_t& f(std::int64_t k) { return forward_[static_cast<std::size_t>(k + offset_)]; }
    std::int64_t& g(std::int64_t k) { return backward_[static_cast<std::size_t>(k + offset_)]; }

    // Where a shortest edit script of the range crosses its middle (Myers'
    // middle snake); after `costLimit` rounds without meeting, the point that
    // the forward or the backward search got furthest to.
    Point middle(const Range& r, std::int64_t costLimit)
    {
        const std::int64_t off1 = r.a0, lim1 = r.a1, off2 = r.b0, lim2 = r.b1;
        const std::int64_t dmin = off1 - lim2, dmax = lim1 - off2;
        const std::int64_t fmid = off1 - off2, bmid = lim1 - lim2;
        const bool odd = ((fmid - bmid) & 1) != 0;
        std::int64_t fmin = fmid, fmax = fmid, bmin = bmid, bmax = bmid;
        constexpr std::int64_t far = std::numeric_limits<std::int64_t>::max();
        f(fmid) = off1;
        g(bmid) = lim1;
        for (std::int64_t cost = 1;; ++cost) {
            if (fmin > dmin)
                f(--fmin - 1) = -1;
            else
                ++fmin;
            if (fmax < dmax)
                f(++fmax + 1) = -1;
            else
                --fmax;
            for (std::int64_t d = fmax; d >= fmin; d -= 2) {
                std::int64_t x = f(d - 1) >= f(d + 1) ? f(d - 1) + 1 : f(d + 1);
                std::int64_t y = x - d;
                while (x < lim1 && y < lim2 && a_[x] == b_[y])
                    ++x, ++y;
                f(d) = x;
                if (odd && bmin <= d && d <= bmax && g(d) <= x)
                    return {x, y};
            }

            if (bmin > dmin)
                g(--bmin - 1) = far;
            else
                ++bmin;
            if (bmax < dmax)
                g(++bmax + 1) = far;
            else
                --bmax;
            for (std::int64_t d = bmax; d >= bmin; d -= 2) {
                std::int64_t x = g(d - 1) < g(d + 1) ? g(d - 1) : g(d + 1) - 1;
                std::int64_t y = x - d;
                while (x > off1 && y > off2 && a_[x - 1] == b_[y - 1])
                    --x, --y;
                g(d) = x;
                if (!odd && fmin <= d && d <= fmax && x <= f(d))
                    return {x, y};
            }

            if (cost < costLimit)
                continue;
            std::int64_t forwardBest = -1, forwardX = 0;
            for (std::int64_t d = fmax; d >= fmin; d -= 2) {
                std::int64_t x = std::min(f(d), lim1);
                std::int64_t y = x - d;
                if (lim2 < y)
                    x = lim2 + d, y = lim2;
                if (forwardBest < x + y)
                    forwardBest = x + y, forwardX = x;
            }
            std::int64_t backwardBest = far, backwardX = 0;
            for (std::int64_t d = bmax; d >= bmin; d -= 2) {
                std::int64_t x = std::max(off1, g(d));
                std::int64_t y = x - d;
                if (y < off2)
                    x = off2 + d, y = off2;
                if (x + y < backwardBest)
                    backwardBest = x + y, backwardX = x;
            }
            if ((lim1 + lim2) - backwardBest < forwardBest - (off1 + off2))
                return {forwardX, forwardBest - forwardX};
            return {backwardX, backwardBest - backwardX};
        }
    }

    std::span<const std::uint64_t> a_;
    std::span<const std::uint64_t> b_;
    std::vector<std::int32_t>& match_;
    std::vector<std::int64_t> forward_;
    std::vector<std::int64_t> backward_;
    std::int64_t offset_ = 0;
    std::vector<Range> pending_;
};

}  // namespace

std::vector<std::int32_t> alignSequences(std::span<const std::uint64_t> a,
                                         std::span<const std::uint64_t> b)
{
    std::vector<std::int32_t> match(a.size(), -1);
    if (a.empty() || b.empty())
        return match;
    Aligner(a, b, match).run();
    return match;
}

}  // namespace qz
