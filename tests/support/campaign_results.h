/*
 * Compares two campaign results and names the first place where they part. Small overloads settle
 * one value or record each, the larger ones resting on the one for doubles, and a single walk
 * applies them from the settings down through gains, lengths, targets and points. Sizes and the
 * presence of optional parts are compared ahead of the elements they guard, so those checks cannot
 * trade places. The walk ends at the first difference, and later ones stay unreported until that
 * one is gone.
 */
#pragma once

#include "core/campaign/campaign.h"

#include <bit>
#include <cmath>
#include <optional>
#include <sstream>
#include <string>

// Two campaign results compared field by field, every number to its bits (NaN alike NaN): the
// first difference in words, or nothing when they are the same result.
namespace campaign_results {

inline bool same(double a, double b)
{
    // Stricter than == for zeros, since 0.0 and -0.0 have different bits and so differ here.
    // Looser for NaN, which == never finds equal even to itself: two NaN agree whatever their
    // payloads.
    return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b) || (std::isnan(a) && std::isnan(b));
}

inline bool same(const std::optional<double> &a, const std::optional<double> &b)
{
    // Two empty values agree, and an empty one never equals a filled one. Once the first test
    // holds, a filled a means a filled b, so both can be dereferenced.
    return a.has_value() == b.has_value() && (!a || same(*a, *b));
}

inline bool same(const std::optional<terna::theory::MeasuredCrossing> &a, const std::optional<terna::theory::MeasuredCrossing> &b)
{
    return a.has_value() == b.has_value() && (!a || (same(a->dB, b->dB) && same(a->low, b->low) && same(a->high, b->high)));
}

inline bool same(const terna::campaign::MeasuredMean &a, const terna::campaign::MeasuredMean &b)
{
    return same(a.value, b.value) && same(a.standardError, b.standardError) && same(a.predicted, b.predicted);
}

inline bool same(const terna::campaign::PointOutputs &a, const terna::campaign::PointOutputs &b)
{
    // The histograms are held by pointer: both must be there or both absent, and then it is the
    // contents that are compared, so equal histograms at different addresses are the same.
    return same(a.dB, b.dB) && a.steps == b.steps && same(a.coefficient, b.coefficient) && same(a.linearMean, b.linearMean)
           && (a.histogram != nullptr) == (b.histogram != nullptr) && (!a.histogram || *a.histogram == *b.histogram);
}

inline bool same(const terna::campaign::Rate &a, const terna::campaign::Rate &b)
{
    // The counts are compared as well as the value, so 1 of 10 and 10 of 100 differ though both
    // are a tenth.
    return a.count == b.count && a.steps == b.steps && same(a.value, b.value) && same(a.interval.low, b.interval.low)
           && same(a.interval.high, b.interval.high) && same(a.predicted, b.predicted);
}

// An empty string means no difference, so a test can expect an empty result and have its failure
// print the place.
inline std::string difference(const terna::campaign::CampaignResult &a, const terna::campaign::CampaignResult &b)
{
    using namespace terna::campaign;
    std::ostringstream out;
    const CampaignSettings &s = a.settings, &t = b.settings;
    // With the settings first, two runs of different inputs are reported as that, not by whichever
    // number the inputs changed.
    if (s.lengths != t.lengths || s.falseAlarms != t.falseAlarms || !same(s.dbFrom, t.dbFrom) || !same(s.dbTo, t.dbTo)
        || !same(s.dbStep, t.dbStep) || s.steps != t.steps || s.seed != t.seed || s.linear != t.linear
        || s.noiseCap != t.noiseCap || s.rareFalseAlarms != t.rareFalseAlarms || s.law != t.law)
        return "the settings";
    if (!same(a.lossReference, b.lossReference))
        return "the loss's reference";
    if (a.gains.size() != b.gains.size())
        return "the number of integration gains";
    // The sizes were just found equal, so g is in range for both; the message gives the gain's
    // position, counted from 0.
    for (std::size_t g = 0; g < a.gains.size(); ++g) {
        if (!same(a.gains[g].falseAlarm, b.gains[g].falseAlarm) || !same(a.gains[g].detection, b.gains[g].detection)
            || !same(a.gains[g].predicted, b.gains[g].predicted) || !same(a.gains[g].measured, b.gains[g].measured))
            return "integration gain " + std::to_string(g);
    }
    if (a.partial != b.partial)
        return "partial";
    if (a.chainsDone != b.chainsDone || a.chainsTotal != b.chainsTotal)
        return "the chains done or in all";
    if (a.lengths.size() != b.lengths.size())
        return "the number of lengths";
    for (std::size_t l = 0; l < a.lengths.size(); ++l) {
        const LengthResult &x = a.lengths[l], &y = b.lengths[l];
        out << "length " << x.length << ": ";
        // Only the outer sizes are settled here; how many points each row holds is compared at its
        // target's turn. The loop below takes points[i] for target i, so a length needs a row of
        // points for each target.
        if (x.length != y.length || x.targets.size() != y.targets.size() || x.points.size() != y.points.size())
            return out.str() + "its shape";
        if (!(x.counted == y.counted))
            return out.str() + "the chains counted";
        if (!same(x.noise, y.noise) || x.outputs.size() != y.outputs.size())
            return out.str() + "the noise's outputs";
        for (std::size_t i = 0; i < x.outputs.size(); ++i) {
            if (!same(x.outputs[i], y.outputs[i]))
                return out.str() + "the outputs of point " + std::to_string(i);
        }
        for (std::size_t i = 0; i < x.targets.size(); ++i) {
            const TargetResult &p = x.targets[i], &q = y.targets[i];
            out << "target " << i << ": ";
            if (!same(p.falseAlarm, q.falseAlarm) || !same(p.threshold, q.threshold)
                || !same(p.linearThreshold, q.linearThreshold))
                return out.str() + "the target or thresholds";
            if (!same(p.measured, q.measured) || !same(p.measuredLin, q.measuredLin))
                return out.str() + "the noise's rates";
            if (!same(p.loss50, q.loss50) || !same(p.loss90, q.loss90))
                return out.str() + "the losses";
            for (std::size_t k = 0; k < p.required.size(); ++k) {
                const auto &m = p.required[k], &n = q.required[k];
                if (!same(m.detection, n.detection) || m.predictionDone != n.predictionDone || !same(m.predicted, n.predicted)
                    || !same(m.predictedLinear, n.predictedLinear) || !same(m.measured, n.measured)
                    || !same(m.measuredLinear, n.measuredLinear))
                    return out.str() + "the required Si/Ni at level " + std::to_string(k);
            }
            // Presence is compared on its own, so that a filled p.importance below guarantees a
            // filled q.importance. When both are empty the block is passed over.
            if (p.importance.has_value() != q.importance.has_value())
                return out.str() + "whether importance sampling measured it";
            if (p.importance) {
                const auto &m = *p.importance, &n = *q.importance;
                // The plan, the tilt and the counts are compared along with the estimate, so two
                // results equal in value but sampled differently still part here.
                if (!same(m.estimate, n.estimate) || !same(m.standardError, n.standardError)
                    || !same(m.relativeError, n.relativeError) || !same(m.interval.low, n.interval.low)
                    || !same(m.interval.high, n.interval.high) || m.trials != n.trials || m.groups != n.groups
                    || m.above != n.above || m.steps != n.steps || !same(m.tilt, n.tilt) || m.plan.groups != n.plan.groups
                    || m.plan.trialsPerGroup != n.plan.trialsPerGroup || !same(m.plan.relativeVariance, n.plan.relativeVariance)
                    || m.partial != n.partial)
                    return out.str() + "the importance sampling";
            }
            if (x.points[i].size() != y.points[i].size())
                return out.str() + "the number of points";
            for (std::size_t j = 0; j < x.points[i].size(); ++j) {
                const PointResult &m = x.points[i][j], &n = y.points[i][j];
                if (!same(m.dB, n.dB) || !same(m.detection, n.detection) || !same(m.gaussianDetection, n.gaussianDetection)
                    || !same(m.detectionLin, n.detectionLin))
                    return out.str() + "point " + std::to_string(j);
            }
        }
    }
    return {};
}

} // namespace campaign_results
