#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace terna::campaign {

// The distribution of a correlator's twice-output x, in [-1, 1], as integer counts on a grid of
// thresholds t_j = -1 + j 2^-binBits: bin j holds the steps with t_j < x <= t_(j+1), so that the
// steps strictly above t_j, as a step compares, are the counts of bins j and up, exactly. Every
// t_j is a double exactly (binBits <= 52), and x at or below -1 falls in bin -1. Only the bins from
// the lowest to the highest one reached are held: a point's outputs cover a few of its deviations,
// not the whole range.
class OutputHistogram {
public:
    OutputHistogram() = default;
    explicit OutputHistogram(int binBits) : m_binBits(binBits) {}
    // The histogram holding these counts from bin `first` up, as a campaign file keeps one.
    static OutputHistogram fromCounts(int binBits, std::int64_t first, std::vector<std::int64_t> counts);

    int binBits() const { return m_binBits; }
    double threshold(std::int64_t j) const;
    // The bin of x: the largest j with x > t_j.
    std::int64_t binOf(double x) const;

    void add(double x);
    // The bins of both; the grids must be the same, or this one empty.
    OutputHistogram &operator+=(const OutputHistogram &other);

    // The lowest bin held and the counts from it up (none when empty).
    std::int64_t first() const { return m_first; }
    std::int64_t last() const { return m_first + std::int64_t(m_counts.size()) - 1; }
    std::span<const std::int64_t> counts() const { return m_counts; }
    std::int64_t total() const { return m_total; }
    bool empty() const { return m_counts.empty(); }

    // The steps strictly above t_j.
    std::int64_t above(std::int64_t j) const;

    friend bool operator==(const OutputHistogram &, const OutputHistogram &) = default;

private:
    void cover(std::int64_t from, std::int64_t to);

    int m_binBits = 0;
    std::int64_t m_first = 0;
    std::vector<std::int64_t> m_counts;
    std::int64_t m_total = 0;
};

// The histogram of the steps of `total` that are not those of `part`, as the chains of total less
// part's would make it (no empty bin at either end); none when part is no part of total.
std::optional<OutputHistogram> withoutPart(const OutputHistogram &total, const OutputHistogram &part);

// The sum of a correlator's outputs and of their squares over the steps, each value rounded to a
// multiple of 2^-kScaleBits (1e-15 of a unit: far below any digit the mean shows) and added as an
// integer, so that the sums, and every mean and deviation from them, are the same whatever order
// the chains' sums are added in.
struct OutputSums {
    static constexpr int kScaleBits = 50;

    __int128 sum = 0;
    __int128 squares = 0;

    void add(double x);
    OutputSums &operator+=(const OutputSums &other)
    {
        sum += other.sum;
        squares += other.squares;
        return *this;
    }
    friend bool operator==(const OutputSums &, const OutputSums &) = default;

    // Over n steps: the mean, and the mean of the squares less its square.
    double mean(std::int64_t n) const;
    double variance(std::int64_t n) const;
};

} // namespace terna::campaign
