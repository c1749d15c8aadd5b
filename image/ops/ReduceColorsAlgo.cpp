// The two palette builders of ReduceColors: median cut and octree.
#include "image/ops/ReduceColors.h"

#include <algorithm>
#include <array>
#include <limits>

namespace reduce_detail {

namespace {

// Inclusive bounds in histogram cell units, with index 0 blue, 1 green and 2 red. spread and
// volume are only valid after Shrink.
struct Box {
    int lo[3]; // blue, green, red low bounds (blue 0..31, green 0..63, red 0..31)
    int hi[3];
    std::int64_t spread = 0;
    std::int64_t volume = 0;
};

constexpr int kBlue = 0, kGreen = 1, kRed = 2;

// Matches the THistogram layout r * 2048 + g * 32 + b.
inline std::size_t Cell(int r, int g, int b) { return static_cast<std::size_t>(r) * 2048 + g * 32 + b; }

// True when the plane `value` of axis `axis` holds a counted cell inside the box.
bool PlaneUsed(const THistogram& h, const Box& box, int axis, int value) {
    // Copies the box and collapses one axis to the single plane value, then scans that slab.
    int lo[3] = {box.lo[0], box.lo[1], box.lo[2]};
    int hi[3] = {box.hi[0], box.hi[1], box.hi[2]};
    lo[axis] = hi[axis] = value;
    for (int r = lo[kRed]; r <= hi[kRed]; ++r)
        for (int g = lo[kGreen]; g <= hi[kGreen]; ++g)
            for (int b = lo[kBlue]; b <= hi[kBlue]; ++b)
                if (h[Cell(r, g, b)]) return true;
    return false;
}

// Moves every bound inwards to the first used plane: blue low and high, then green, then red.
void Shrink(const THistogram& h, Box& box) {
    // The loops stop at lo == hi, so a box never becomes empty. After Shrink every end plane holds
    // a counted cell, so either half of a later split keeps one.
    for (int axis : {kBlue, kGreen, kRed}) {
        while (box.lo[axis] < box.hi[axis] && !PlaneUsed(h, box, axis, box.lo[axis])) ++box.lo[axis];
        while (box.hi[axis] > box.lo[axis] && !PlaneUsed(h, box, axis, box.hi[axis])) --box.hi[axis];
    }
    // Example: blue 2..5, green 10..10 and red 0..1 give db 48, dg 0, dr 16, spread 2560 and
    // volume 4 * 1 * 2 = 8.
    const std::int64_t db = (box.hi[kBlue] - box.lo[kBlue]) * 16;
    const std::int64_t dg = (box.hi[kGreen] - box.lo[kGreen]) * 12;
    const std::int64_t dr = (box.hi[kRed] - box.lo[kRed]) * 16;
    box.spread = db * db + dg * dg + dr * dr;
    box.volume = std::int64_t{box.hi[kBlue] - box.lo[kBlue] + 1} * (box.hi[kGreen] - box.lo[kGreen] + 1) *
                 (box.hi[kRed] - box.lo[kRed] + 1);
}

// Picks the largest volume while boxes number at most N / 2, and the largest spread after that.
// With N 16, 8 boxes choose by volume and 9 by spread. Single-cell boxes (spread 0) are skipped,
// and -1 means none can split.
int ChooseBox(const std::vector<Box>& boxes, int N) {
    const bool bySpread = N < 2 * static_cast<int>(boxes.size());
    int best = -1;
    for (int i = 0; i < static_cast<int>(boxes.size()); ++i) {
        if (boxes[i].spread <= 0) continue;
        const auto key = [&](const Box& b) { return bySpread ? b.spread : b.volume; };
        if (best < 0 || key(boxes[i]) > key(boxes[best])) best = i;
    }
    return best;
}

int ChooseAxis(const Box& box) {
    const int db = (box.hi[kBlue] - box.lo[kBlue]) * 16;
    const int dg = (box.hi[kGreen] - box.lo[kGreen]) * 12;
    const int dr = (box.hi[kRed] - box.lo[kRed]) * 16;
    // Blue wins only when strictly longest; a red-green tie goes to green.
    if (db > dg && db > dr) return kBlue;
    return dr > dg ? kRed : kGreen;
}

// Count-weighted mean of cell centres, for example red cell r at r * 8 + 4. total is non-zero
// because every box holds a counted cell.
TColor BoxMean(const THistogram& h, const Box& box) {
    std::uint64_t total = 0, sr = 0, sg = 0, sb = 0;
    for (int r = box.lo[kRed]; r <= box.hi[kRed]; ++r)
        for (int g = box.lo[kGreen]; g <= box.hi[kGreen]; ++g)
            for (int b = box.lo[kBlue]; b <= box.hi[kBlue]; ++b) {
                const std::uint64_t n = h[Cell(r, g, b)];
                total += n;
                sr += n * (r * 8 + 4);
                sg += n * (g * 4 + 2);
                sb += n * (b * 8 + 4);
            }
    // Rounded to nearest. One red cell 3 with count 2 gives sr 56 and (56 + 1) / 2 = 28.
    const auto mean = [total](std::uint64_t s) { return static_cast<unsigned>((s + total / 2) / total); };
    return RGB(mean(sr), mean(sg), mean(sb));
}

} // namespace

// Splits the chosen box at the midpoint of its chosen axis until N boxes exist or none can split.
// Palette order is box creation order.
std::vector<TColor> MedianCut(const THistogram& histogram, int N) {
    constexpr int kMaxBoxes = 256;
    N = std::min(N, kMaxBoxes);
    std::vector<Box> boxes;
    boxes.reserve(N);
    boxes.push_back(Box{{0, 0, 0}, {31, 63, 31}});
    Shrink(histogram, boxes[0]);
    while (static_cast<int>(boxes.size()) < N) {
        const int i = ChooseBox(boxes, N);
        if (i < 0) break;
        const int axis = ChooseAxis(boxes[i]);
        Box upper = boxes[i];
        // Blue 4..9 gives m 6, so the lower box keeps 4..6 and the upper gets 7..9; both are
        // shrunk before the upper is appended.
        const int m = (boxes[i].lo[axis] + boxes[i].hi[axis]) / 2;
        boxes[i].hi[axis] = m;
        upper.lo[axis] = m + 1;
        Shrink(histogram, boxes[i]);
        Shrink(histogram, upper);
        boxes.push_back(upper);
    }
    std::vector<TColor> palette;
    for (const Box& b : boxes) palette.push_back(BoxMean(histogram, b));
    return palette;
}

namespace {

// Nodes live in nodes_ and are linked by index, with the root at 0. At level L the child slot
// comes from bit 7 - L of red, green and blue. Per-level doubly linked lists through next/prev and
// heads_ hold nodes eligible for reduction.
class OctreeBuilder {
public:
    explicit OctreeBuilder(int n) : n_(n) { nodes_.push_back(Node{}); }

    void Add(TColor c, std::uint64_t count) {
        const int rgb[3] = {GetRValue(c), GetGValue(c), GetBValue(c)};
        int node = 0;
        for (;;) {
            Node& nd = nodes_[node];
            nd.count += count;
            // Every node on the path accumulates count and sums, so a node later made a leaf
            // already holds its subtree's totals.
            for (int k = 0; k < 3; ++k) nd.sum[k] += count * rgb[k];
            if (nd.leaf) break;
            const int shift = 7 - nd.level;
            const int idx = ((rgb[0] >> shift) & 1) * 4 + ((rgb[1] >> shift) & 1) * 2 + ((rgb[2] >> shift) & 1);
            int child = nd.children[idx];
            if (child < 0) {
                child = NewNode(nd.level + 1);
                // nodes_ is re-indexed because NewNode's push_back may reallocate and invalidate
                // nd.
                nodes_[node].children[idx] = child;
                ++nodes_[node].childCount;
            } else if (nodes_[node].childCount > 1 && !nodes_[node].listed) {
                PushReducible(node);
            }
            node = child;
        }
        // At most one list reduction per added colour, and none if no listed node is affordable.
        if (leaves_ > n_) ReduceListed();
    }

    // Reduces until the palette fits: listed nodes first, then the deepest node with children,
    // merging only as many of its children as needed when all of them would be too many.
    void Fit() {
        // Example for the merge branch: with leaves_ 10 and n_ 8, three lightest children merge
        // into one.
        while (leaves_ > n_) {
            if (ReduceListed()) continue;
            const int node = DeepestInner();
            if (Affordable(node)) ReduceNode(node);
            else MergeChildren(node, leaves_ - n_ + 1);
        }
    }

    std::vector<TColor> Palette() const {
        std::vector<TColor> out;
        CollectLeaves(0, out);
        return out;
    }

private:
    struct Node {
        int level = 0;
        bool leaf = false;
        bool listed = false;
        bool freed = false; // cut off by a reduction; stays in the pool
        std::uint64_t count = 0;
        std::uint64_t sum[3] = {0, 0, 0}; // red, green, blue
        int childCount = 0;
        std::array<int, 8> children{-1, -1, -1, -1, -1, -1, -1, -1};
        int next = -1, prev = -1;
    };

    int NewNode(int level) {
        Node nd;
        nd.level = level;
        nd.leaf = level >= maxDepth_;
        if (nd.leaf) ++leaves_;
        nodes_.push_back(nd);
        return static_cast<int>(nodes_.size()) - 1;
    }

    void PushReducible(int node) {
        Node& nd = nodes_[node];
        nd.listed = true;
        nd.prev = -1;
        nd.next = heads_[nd.level];
        if (nd.next >= 0) nodes_[nd.next].prev = node;
        heads_[nd.level] = node;
    }

    void Unlink(int node) {
        Node& nd = nodes_[node];
        if (!nd.listed) return;
        if (nd.prev >= 0)
            nodes_[nd.prev].next = nd.next;
        else
            heads_[nd.level] = nd.next;
        if (nd.next >= 0) nodes_[nd.next].prev = nd.prev;
        nd.listed = false;
        nd.next = nd.prev = -1;
    }

    // Red counts 2, green 3 and blue 1; the lightest candidate is reduced first.
    static std::uint64_t Weight(const Node& nd) { return 2 * nd.sum[0] + 3 * nd.sum[1] + nd.sum[2]; }

    int Leaves(int node) const {
        const Node& nd = nodes_[node];
        if (nd.leaf) return 1;
        int n = 0;
        for (int c : nd.children)
            if (c >= 0) n += Leaves(c);
        return n;
    }

    // Whether reducing the node leaves at least N colours: a reduction past that (the root
    // while it is the only listed node) would throw away colours the palette has room for.
    bool Affordable(int node) const { return leaves_ - Leaves(node) + 1 >= n_; }

    // One reduction from the deepest list above the maximum depth that holds an affordable node.
    bool ReduceListed() {
        // Lists are searched from depth maxDepth_ - 1 upwards; false sends Fit to DeepestInner.
        for (int level = maxDepth_ - 1; level >= 0; --level) {
            int best = -1;
            for (int i = heads_[level]; i >= 0; i = nodes_[i].next)
                if (Affordable(i) && (best < 0 || Weight(nodes_[i]) < Weight(nodes_[best]))) best = i;
            if (best >= 0) {
                ReduceNode(best);
                return true;
            }
        }
        return false;
    }

    int DeepestInner() const {
        int best = -1;
        for (int i = 0; i < static_cast<int>(nodes_.size()); ++i) {
            const Node& nd = nodes_[i];
            // A node with one child would not lower the leaf count.
            if (nd.leaf || nd.freed || nd.childCount < 2) continue;
            if (best < 0 || nd.level > nodes_[best].level ||
                (nd.level == nodes_[best].level && Weight(nd) < Weight(nodes_[best])))
                best = i;
        }
        return best;
    }

    // Freed nodes remain in the pool so indexes stay stable; only the leaf count and list
    // membership change.
    void FreeSubtree(int node) {
        Node& nd = nodes_[node];
        for (int& c : nd.children)
            if (c >= 0) {
                FreeSubtree(c);
                c = -1;
            }
        Unlink(node);
        if (nd.leaf) --leaves_;
        nd.freed = true;
    }

    void ReduceNode(int node) {
        ReduceNodeBelow(node);
        // Lowering maxDepth_ to level + 1 makes new nodes at that depth leaves and keeps
        // ReduceListed off deeper lists.
        if (nodes_[node].level < maxDepth_ - 1) maxDepth_ = nodes_[node].level + 1;
    }

    // The node becomes a leaf holding its subtree's colours.
    void ReduceNodeBelow(int node) {
        Unlink(node);
        for (int& c : nodes_[node].children)
            if (c >= 0) {
                FreeSubtree(c);
                c = -1;
            }
        Node& nd = nodes_[node];
        nd.childCount = 0;
        nd.leaf = true;
        ++leaves_;
    }

    // Merges the count children of the node with the smallest colour sums into the first of
    // them, which becomes a leaf; the node keeps its other children.
    void MergeChildren(int node, int count) {
        std::vector<int> slots;
        for (int k = 0; k < 8; ++k)
            if (nodes_[node].children[k] >= 0) slots.push_back(k);
        std::stable_sort(slots.begin(), slots.end(), [&](int a, int b) {
            return Weight(nodes_[nodes_[node].children[a]]) < Weight(nodes_[nodes_[node].children[b]]);
        });
        // Keeps the count lightest children, then restores slot order so the lowest slot becomes
        // the target.
        slots.resize(std::size_t(count));
        std::sort(slots.begin(), slots.end());
        const int target = nodes_[node].children[slots[0]];
        for (std::size_t i = 1; i < slots.size(); ++i) {
            int& child = nodes_[node].children[slots[i]];
            nodes_[target].count += nodes_[child].count;
            for (int k = 0; k < 3; ++k) nodes_[target].sum[k] += nodes_[child].sum[k];
            FreeSubtree(child);
            child = -1;
            --nodes_[node].childCount;
        }
        if (!nodes_[target].leaf) ReduceNodeBelow(target);
    }

    void CollectLeaves(int node, std::vector<TColor>& out) const {
        const Node& nd = nodes_[node];
        if (nd.leaf) {
            // Each leaf's mean colour, truncated; leaves come depth-first in child-slot order.
            out.push_back(RGB(static_cast<unsigned>(nd.sum[0] / nd.count), static_cast<unsigned>(nd.sum[1] / nd.count),
                              static_cast<unsigned>(nd.sum[2] / nd.count)));
            return;
        }
        for (int c : nd.children)
            if (c >= 0) CollectLeaves(c, out);
    }

    int n_;
    // Starts at 8, one level per bit of a channel.
    int maxDepth_ = 8;
    int leaves_ = 0;
    std::vector<Node> nodes_;
    std::array<int, 8> heads_{-1, -1, -1, -1, -1, -1, -1, -1};
};

} // namespace

// Adds every colour, reduces to at most N leaves, then reads the leaf means.
std::vector<TColor> Octree(const std::vector<std::pair<TColor, std::uint64_t>>& colours, int N) {
    OctreeBuilder tree(N);
    for (const auto& [c, count] : colours) tree.Add(c, count);
    tree.Fit();
    return tree.Palette();
}

} // namespace reduce_detail
