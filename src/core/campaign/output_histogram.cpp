#include "core/campaign/output_histogram.h"

#include <algorithm>
#include <cmath>

namespace terna::campaign {

double OutputHistogram::threshold(std::int64_t j) const
{
    // j 2^-b is exact, and so is -1 plus it: a multiple of 2^-b within [-2, 2].
    return -1 + std::ldexp(double(j), -m_binBits);
}

std::int64_t OutputHistogram::binOf(double x) const
{
    // The guess may be one off where x + 1 rounds; the comparisons with the exact thresholds
    // settle it.
    auto j = std::int64_t(std::floor(std::ldexp(x + 1, m_binBits)));
    while (x > threshold(j + 1))
        ++j;
    while (!(x > threshold(j)))
        --j;
    return j;
}

OutputHistogram OutputHistogram::fromCounts(int binBits, std::int64_t first, std::vector<std::int64_t> counts)
{
    OutputHistogram histogram(binBits);
    if (counts.empty())
        return histogram;
    histogram.m_first = first;
    for (const std::int64_t count : counts)
        histogram.m_total += count;
    histogram.m_counts = std::move(counts);
    return histogram;
}

void OutputHistogram::cover(std::int64_t from, std::int64_t to)
{
    if (m_counts.empty()) {
        m_first = from;
        m_counts.assign(std::size_t(to - from + 1), 0);
        return;
    }
    if (from < m_first) {
        m_counts.insert(m_counts.begin(), std::size_t(m_first - from), 0);
        m_first = from;
    }
    if (to > last())
        m_counts.resize(std::size_t(to - m_first + 1), 0);
}

void OutputHistogram::add(double x)
{
    const std::int64_t j = binOf(x);
    cover(j, j);
    ++m_counts[std::size_t(j - m_first)];
    ++m_total;
}

OutputHistogram &OutputHistogram::operator+=(const OutputHistogram &other)
{
    if (other.m_counts.empty())
        return *this;
    if (m_counts.empty())
        m_binBits = other.m_binBits; // an empty histogram takes the grid of what it is given
    cover(other.m_first, other.last());
    for (std::size_t i = 0; i < other.m_counts.size(); ++i)
        m_counts[std::size_t(other.m_first - m_first) + i] += other.m_counts[i];
    m_total += other.m_total;
    return *this;
}

std::int64_t OutputHistogram::above(std::int64_t j) const
{
    if (m_counts.empty() || j > last())
        return 0;
    if (j <= m_first)
        return m_total;
    std::int64_t n = 0;
    for (std::int64_t i = j; i <= last(); ++i)
        n += m_counts[std::size_t(i - m_first)];
    return n;
}

std::optional<OutputHistogram> withoutPart(const OutputHistogram &total, const OutputHistogram &part)
{
    if (part.empty())
        return total;
    if (total.empty() || part.binBits() != total.binBits() || part.first() < total.first() || part.last() > total.last())
        return std::nullopt;
    std::vector<std::int64_t> counts(total.counts().begin(), total.counts().end());
    for (std::int64_t j = part.first(); j <= part.last(); ++j) {
        std::int64_t &bin = counts[std::size_t(j - total.first())];
        bin -= part.counts()[std::size_t(j - part.first())];
        if (bin < 0)
            return std::nullopt;
    }
    std::int64_t first = total.first();
    std::size_t from = 0, to = counts.size();
    while (from < to && counts[from] == 0)
        ++from;
    while (to > from && counts[to - 1] == 0)
        --to;
    first += std::int64_t(from);
    return OutputHistogram::fromCounts(total.binBits(), first,
                                       std::vector<std::int64_t>(counts.begin() + std::ptrdiff_t(from), counts.begin() + std::ptrdiff_t(to)));
}

void OutputSums::add(double x)
{
    // Rounded to the nearest multiple of 2^-kScaleBits: for any output below 2^20 in size (twice
    // the one-bit output is at most 1, the linear one a few thousand), 10^10 steps of the squares
    // stay below 2^124.
    sum += __int128(std::nearbyint(std::ldexp(x, kScaleBits)));
    squares += __int128(std::nearbyint(std::ldexp(x * x, kScaleBits)));
}

double OutputSums::mean(std::int64_t n) const
{
    return n > 0 ? std::ldexp(double(sum), -kScaleBits) / double(n) : 0;
}

double OutputSums::variance(std::int64_t n) const
{
    if (n < 2)
        return 0;
    const double m = mean(n);
    const double squared = std::ldexp(double(squares), -kScaleBits) / double(n);
    return std::max(0.0, (squared - m * m) * double(n) / double(n - 1));
}

} // namespace terna::campaign
