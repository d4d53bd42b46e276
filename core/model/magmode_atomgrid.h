#pragma once

// Same-atom search of the cell generators. Two images of a site closer than 0.01 Å are one atom, measured
// across the cell edges with the cell metric; a phase without usable cell constants falls back to a
// fractional distance. The search runs on a periodic grid of fractional positions, so that each lookup
// costs the same whatever the number of atoms already generated.
#include <Eigen/Dense>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

class MagMode;

namespace cellsearch {

// Limit of the same-atom test, 0.01 Å.
constexpr double kSameAtomDistance = 0.01;

struct SameAtomRule
{
    Eigen::Matrix3d metric = Eigen::Matrix3d::Identity();    // Å² with a cell, identity without
    double limit = 1e-5;                                     // Å with a cell, fraction without
    Eigen::Vector3d reach = Eigen::Vector3d::Constant(1e-5); // largest fractional difference per axis
    bool cartesian = false;

    // Difference of two fractional positions reduced to the nearest lattice image.
    static Eigen::Vector3d periodic(const Eigen::Vector3d& a, const Eigen::Vector3d& b)
    {
        Eigen::Vector3d d = a - b;
        for (int i = 0; i < 3; ++i)
            d[i] -= std::floor(d[i] + 0.5);
        return d;
    }
    bool close(const Eigen::Vector3d& a, const Eigen::Vector3d& b) const
    {
        const Eigen::Vector3d d = periodic(a, b);
        const double d2 = cartesian ? d.dot(metric * d) : d.squaredNorm();
        return d2 < limit * limit;
    }
};

// 0.01 Å in the phase's cell; the fractional limit when the cell constants do not give a metric.
SameAtomRule sameAtomRule(const MagMode* phase, double fractionalLimit);

// Listed positions by grid cell; indices are those of the caller's atom list. The cells are a few times the
// reach wide, so that a lookup mostly visits one cell and at most two per axis; only occupied cells are
// stored (hashed), so the cells can be that fine however large the cell or small the limit.
class AtomGrid
{
public:
    void reset(const SameAtomRule& rule, size_t expectedAtoms)
    {
        rule_ = rule;
        for (int i = 0; i < 3; ++i) {
            const double r = rule.reach[i];
            const bool usable = std::isfinite(r) && r > 0.0;
            reach_[i] = usable ? std::min(r, 1.0) : 1.0;
            n_[i] = static_cast<int>(
                std::min(std::floor(1.0 / (kWidth * reach_[i])), static_cast<double>(kMaxCells)));
            n_[i] = std::max(n_[i], 1);
        }
        size_t capacity = 16;
        while (capacity < 2 * expectedAtoms)
            capacity *= 2;
        slots_.assign(capacity, Slot());
        used_ = 0;
        next_.clear();
        positions_.clear();
        next_.reserve(expectedAtoms);
        positions_.reserve(expectedAtoms);
    }

    const SameAtomRule& rule() const { return rule_; }

    void insert(int index, const Eigen::Vector3d& position)
    {
        if (static_cast<size_t>(index) >= next_.size()) {
            next_.resize(static_cast<size_t>(index) + 1, -1);
            positions_.resize(static_cast<size_t>(index) + 1, Eigen::Vector3d::Zero());
        }
        positions_[static_cast<size_t>(index)] = position;
        link(index, keyOf(position));
    }

    // A listed atom moved by less than the same-atom distance.
    void move(int index, const Eigen::Vector3d& position)
    {
        const uint64_t from = keyOf(positions_[static_cast<size_t>(index)]);
        const uint64_t to = keyOf(position);
        positions_[static_cast<size_t>(index)] = position;
        if (from == to) return;
        Slot* slot = lookup(from);
        if (slot) {
            for (int* l = &slot->head; *l >= 0; l = &next_[static_cast<size_t>(*l)]) {
                if (*l == index) {
                    *l = next_[static_cast<size_t>(index)];
                    break;
                }
            }
        }
        link(index, to);
    }

    // The lowest listed index within the same-atom distance of the position for which accept(index) holds,
    // or -1.
    template <class Accept> int find(const Eigen::Vector3d& position, Accept accept) const
    {
        int lo[3], count[3];
        for (int i = 0; i < 3; ++i) {
            const double x = reduced(position[i]);
            lo[i] = static_cast<int>(std::floor((x - reach_[i]) * n_[i]));
            const int hi = static_cast<int>(std::floor((x + reach_[i]) * n_[i]));
            count[i] = std::min(hi - lo[i] + 1, n_[i]);
        }
        int best = -1;
        for (int a = 0; a < count[0]; ++a)
            for (int b = 0; b < count[1]; ++b)
                for (int c = 0; c < count[2]; ++c) {
                    const Slot* slot =
                        lookup(pack(wrap(lo[0] + a, n_[0]), wrap(lo[1] + b, n_[1]), wrap(lo[2] + c, n_[2])));
                    if (!slot) continue;
                    for (int j = slot->head; j >= 0; j = next_[static_cast<size_t>(j)]) {
                        if (best >= 0 && j > best) continue;
                        if (rule_.close(position, positions_[static_cast<size_t>(j)]) && accept(j)) best = j;
                    }
                }
        return best;
    }

private:
    static constexpr int kMaxCells = 1 << 20; // per axis; three fit one 64-bit key
    static constexpr double kWidth = 8.0;     // cell width in reaches
    static constexpr uint64_t kEmpty = ~uint64_t(0);

    struct Slot
    {
        uint64_t key = kEmpty;
        int head = -1;
    };

    static double reduced(double x)
    {
        const double f = x - std::floor(x);
        return (f >= 0.0 && f < 1.0) ? f : 0.0; // non-finite positions land anywhere; they match nothing
    }
    static int wrap(int i, int n)
    {
        i %= n;
        return i < 0 ? i + n : i;
    }
    static uint64_t pack(int a, int b, int c)
    {
        return (static_cast<uint64_t>(a) << 40) | (static_cast<uint64_t>(b) << 20) | static_cast<uint64_t>(c);
    }
    uint64_t keyOf(const Eigen::Vector3d& p) const
    {
        int idx[3];
        for (int i = 0; i < 3; ++i)
            idx[i] = wrap(static_cast<int>(std::floor(reduced(p[i]) * n_[i])), n_[i]);
        return pack(idx[0], idx[1], idx[2]);
    }
    static size_t hash(uint64_t key)
    {
        key ^= key >> 29;
        key *= 0xbf58476d1ce4e5b9ULL;
        key ^= key >> 32;
        return static_cast<size_t>(key);
    }
    const Slot* lookup(uint64_t key) const
    {
        const size_t mask = slots_.size() - 1;
        for (size_t i = hash(key) & mask;; i = (i + 1) & mask) {
            if (slots_[i].key == key) return &slots_[i];
            if (slots_[i].key == kEmpty) return nullptr;
        }
    }
    Slot* lookup(uint64_t key) { return const_cast<Slot*>(static_cast<const AtomGrid*>(this)->lookup(key)); }
    void link(int index, uint64_t key)
    {
        if (2 * (used_ + 1) > slots_.size()) grow();
        const size_t mask = slots_.size() - 1;
        size_t i = hash(key) & mask;
        while (slots_[i].key != kEmpty && slots_[i].key != key)
            i = (i + 1) & mask;
        if (slots_[i].key == kEmpty) {
            slots_[i].key = key;
            ++used_;
        }
        next_[static_cast<size_t>(index)] = slots_[i].head;
        slots_[i].head = index;
    }
    void grow()
    {
        std::vector<Slot> old(slots_.size() * 2);
        old.swap(slots_);
        const size_t mask = slots_.size() - 1;
        for (const Slot& s : old) {
            if (s.key == kEmpty) continue;
            size_t i = hash(s.key) & mask;
            while (slots_[i].key != kEmpty)
                i = (i + 1) & mask;
            slots_[i] = s;
        }
    }

    SameAtomRule rule_;
    int n_[3] = {1, 1, 1};
    double reach_[3] = {1.0, 1.0, 1.0};
    std::vector<Slot> slots_ = std::vector<Slot>(16);
    size_t used_ = 0;
    std::vector<int> next_;
    std::vector<Eigen::Vector3d> positions_;
};

// The near images of the site being expanded, gathered per listed atom; each listed atom then moves to the
// mean of its distinct images, which is the special position the images scatter around.
class ImageMerger
{
public:
    void clear() { images_.clear(); }

    void add(int index, const Eigen::Vector3d& listed, const Eigen::Vector3d& image)
    {
        const Eigen::Vector3d offset = SameAtomRule::periodic(image, listed);
        if (offset.norm() < 1e-9) return; // the listed position itself
        for (const Image& known : images_)
            if (known.index == index && (known.offset - offset).norm() < 1e-9) return;
        images_.push_back({index, offset});
    }

    // f(index, mean offset from the listed position) for each listed atom with near images.
    template <class F> void forEachMean(F f)
    {
        std::stable_sort(images_.begin(), images_.end(),
                         [](const Image& a, const Image& b) { return a.index < b.index; });
        for (size_t i = 0; i < images_.size();) {
            size_t j = i;
            Eigen::Vector3d sum = Eigen::Vector3d::Zero();
            for (; j < images_.size() && images_[j].index == images_[i].index; ++j)
                sum += images_[j].offset;
            f(images_[i].index, Eigen::Vector3d(sum / static_cast<double>(j - i + 1)));
            i = j;
        }
    }

private:
    struct Image
    {
        int index;
        Eigen::Vector3d offset;
    };
    std::vector<Image> images_;
};

} // namespace cellsearch
