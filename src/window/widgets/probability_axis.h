#pragma once

#include <QString>

#include <vector>

class QCPAxis;

// How an axis of probabilities is drawn: linearly from 0 to 1; on the normal deviate Φ⁻¹(P)
// (a probability scale, as on probability paper: for a Gaussian statistic Φ⁻¹(P(D)) is the
// deflection less Φ⁻¹(1 - P(FA)), and the tails near 0 and 1 are spread out); or on log₁₀ P,
// where small false-alarm rates lie apart.
enum class ProbabilityScale { Linear, Normal, Logarithmic };

// The caption of a scale in the window's choice of it: "lineare", "di probabilità", "logaritmica".
QString scaleCaption(ProbabilityScale scale);

// Where an axis puts a probability, in the axis's own coordinate (what the plot is handed).
struct AxisPlace {
    double coordinate = 0;
    // The probability lies beyond the axis's range (0 or 1 on a probability scale, 0 on a
    // logarithmic one, or not a number), and is drawn on the nearer edge.
    bool clamped = false;
};

// A tick of the axis, at a probability; only labelled ones have a grid line and a text.
struct AxisTick {
    double coordinate = 0;
    double probability = 0;
    bool labelled = false;
};

// The mapping of one axis of probabilities, from P to the plot's coordinate and back, with its
// range and ticks. Every coordinate it gives is finite, whatever P is.
class ProbabilityAxis {
public:
    // A probability scale reaches from kNormalEdge to 1 - kNormalEdge, half of its outermost
    // labelled tick (0.001), so that a point on its edge is seen to lie beyond that tick.
    static constexpr double kNormalEdge = 0.0005;
    // A logarithmic scale reaches at least this far down, and at most to kSmallestDecade.
    static constexpr double kLargestBottom = 0.1;
    static constexpr double kSmallestDecade = 1e-12;

    // A linear axis from 0 to 1; a probability scale from kNormalEdge to 1 - kNormalEdge; a
    // logarithmic one from the decade at or below `smallest` up to 1.
    explicit ProbabilityAxis(ProbabilityScale scale = ProbabilityScale::Linear, double smallest = 0.001);

    ProbabilityScale scale() const { return m_scale; }
    double lower() const { return m_lower; }
    double upper() const { return m_upper; }

    AxisPlace place(double probability) const;
    // The probability at an axis coordinate: the inverse of place within the range.
    double probability(double coordinate) const;
    // The labelled ticks (0.001, 0.01, 0.1, 0.5, 0.9, 0.99, 0.999 on a probability scale, each
    // decade on a logarithmic one, every 0.2 on a linear one) and the unlabelled ones between.
    std::vector<AxisTick> ticks() const;

private:
    ProbabilityScale m_scale;
    double m_lower = 0;
    double m_upper = 1;
};

// A tick's text: the probability as the program writes numbers ("0,999"), a decade of a
// logarithmic axis as a power of ten ("10⁻⁴").
QString tickText(const ProbabilityAxis &axis, const AxisTick &tick);

// Draws a plot's axis on this mapping: its range, its ticks and their texts, and, on the scales
// that are not linear, a light grid at the unlabelled ticks as on probability paper.
void showProbabilityAxis(QCPAxis *axis, const ProbabilityAxis &mapping);
