#include "window/detection/curves_table.h"

#include "window/detection/required_si_ni_table.h"

#include "core/reports/rate_text.h"
#include "core/campaign/campaign_csv.h"
#include "window/export/spreadsheet_csv.h"
#include "window/shared/number_text.h"

#include <QLocale>
#include <QSet>

#include <algorithm>
#include <cmath>

using namespace terna;
using namespace terna::campaign;

namespace {

// The most decimals a rate is given: a rate measured over 10^10 steps needs no more.
constexpr int kMostDecimals = 12;
// Ends of an interval closer than this are the same number written twice, not two.
constexpr double kSameRate = 1e-12;

// A rate as a percentage with a fixed number of decimals, by the rule's rounding; an exact 0 or 1
// as the rule writes it.
QString fixedPercentText(double rate, int decimals)
{
    return rate == 0 || rate == 1 ? rateText(rate) : rateText(rate, decimals);
}

// The decimals the rule writes a rate with, or -1 where it writes no plain number (a rate not
// known, a rate below its smallest). From 1 % up the rule leaves out a trailing zero ("86" for
// 86.0): one decimal all the same.
int decimalsOf(double rate)
{
    if (std::isnan(rate) || (rate > 0 && rate * 100 < 1e-7))
        return -1;
    const int written = percentDecimals(rate);
    return rate * 100 >= 1 && rate < 1 ? std::max(1, written) : written;
}

// A threshold to five significant digits: enough to tell the targets apart, short enough to read.
QString thresholdText(double threshold)
{
    if (threshold == 0)
        return QStringLiteral("0");
    const double scale = std::pow(10.0, 4 - std::floor(std::log10(std::abs(threshold))));
    return numberToText(std::round(threshold * scale) / scale);
}

// Importance sampling's P(FA) as a rate over its trials, so that it reads as the count's does,
// with the decimals its prediction needs; no steps (nothing to show) until it is measured.
Rate importanceRate(const TargetResult &target)
{
    Rate rate;
    if (!target.importance)
        return rate;
    rate.steps = std::max<std::int64_t>(1, target.importance->trials);
    rate.value = target.importance->estimate;
    rate.interval = target.importance->interval;
    rate.predicted = target.measured.predicted;
    return rate;
}

// The headers of importance sampling's columns, marked as such.
const QString kImportanceHeader = QStringLiteral("P(FA) camp. d'importanza %");
const QString kImportanceIntervalHeader = QStringLiteral("P(FA) camp. d'importanza 95 %");

QString lossText(const std::optional<double> &loss)
{
    return loss ? numberToText(std::round(*loss * 100) / 100) : QString();
}

} // namespace

QString RateTexts::interval() const
{
    return low.isEmpty() ? QString() : low + QStringLiteral(" \u2013 ") + high;
}

RateTexts measuredTexts(const Rate &rate)
{
    if (rate.steps == 0)
        return {};
    const double below = rate.value - rate.interval.low, above = rate.interval.high - rate.value;
    RateTexts texts{rateText(rate.value), rateText(rate.interval.low), rateText(rate.interval.high)};
    // An end that is the estimate itself (0 of n, n of n) reads as it does.
    if (below <= kSameRate)
        texts.low = texts.value;
    if (above <= kSameRate)
        texts.high = texts.value;
    const int decimals[] = {decimalsOf(rate.value), decimalsOf(below <= kSameRate ? rate.value : rate.interval.low),
                            decimalsOf(above <= kSameRate ? rate.value : rate.interval.high)};
    if (std::find(std::begin(decimals), std::end(decimals), -1) != std::end(decimals))
        return texts;
    int shared = *std::max_element(std::begin(decimals), std::end(decimals));
    // The prediction beside it with the same decimals, the more that either needs.
    if (const int predicted = decimalsOf(rate.predicted); predicted > shared)
        shared = predicted;
    // Read alike at d decimals: the same digits, an exact 0 or 1 written as any other number.
    const auto alike = [&](int d) {
        const auto digits = [d](double r) { return std::llround(r * std::pow(10.0, d + 2)); };
        return (below > kSameRate && digits(rate.interval.low) == digits(rate.value))
               || (above > kSameRate && digits(rate.interval.high) == digits(rate.value));
    };
    while (alike(shared) && shared < kMostDecimals)
        ++shared;
    texts.value = fixedPercentText(rate.value, shared);
    texts.low = below <= kSameRate ? texts.value : fixedPercentText(rate.interval.low, shared);
    texts.high = above <= kSameRate ? texts.value : fixedPercentText(rate.interval.high, shared);
    texts.decimals = shared;
    return texts;
}

QString predictedText(double predicted, const RateTexts &measured)
{
    if (measured.decimals < 0)
        return rateText(predicted);
    const int needed = decimalsOf(predicted);
    return needed < 0 || needed > measured.decimals ? rateText(predicted) : fixedPercentText(predicted, measured.decimals);
}

CurvesTable::CurvesTable(Kind kind) : m_kind(kind) {}

void CurvesTable::setResult(std::shared_ptr<const CampaignResult> result)
{
    m_result = std::move(result);
    m_columns.clear();
    if (!m_result)
        return;
    const bool linear = m_result->settings.linear;
    const bool importance = m_result->settings.rareFalseAlarms;
    if (m_kind == Kind::Points) {
        m_columns = {{QStringLiteral("Si/Ni (dB)"), What::Db},
                     {QStringLiteral("Beta"), What::Length},
                     {QStringLiteral("P(FA) obiettivo"), What::Target},
                     {QStringLiteral("Soglia"), What::Soglia},
                     {QStringLiteral("P(FA) %"), What::FalseAlarm},
                     {QStringLiteral("P(FA) 95 %"), What::FalseAlarmInterval}};
        if (importance) {
            m_columns.push_back({kImportanceHeader, What::Importance});
            m_columns.push_back({kImportanceIntervalHeader, What::ImportanceInterval});
        }
        m_columns.insert(m_columns.end(), {
                     {QStringLiteral("P(D) %"), What::Detection},
                     {QStringLiteral("P(D) 95 %"), What::DetectionInterval},
                     {QStringLiteral("P(D) prevista %"), What::DetectionPredicted},
                     {QStringLiteral("P(D) gaussiana %"), What::Gaussian}});
        if (linear) {
            m_columns.push_back({QStringLiteral("P(D) lineare %"), What::Linear});
            m_columns.push_back({QStringLiteral("P(D) lineare 95 %"), What::LinearInterval});
            m_columns.push_back({QStringLiteral("P(D) lineare prevista %"), What::LinearPredicted});
        }
        m_columns.push_back({QStringLiteral("Fuori dall'intervallo"), What::Outside});
    } else {
        m_columns = {{QStringLiteral("Beta"), What::Length},
                     {QStringLiteral("P(FA) obiettivo"), What::Target},
                     {QStringLiteral("Soglia"), What::Soglia},
                     {QStringLiteral("P(FA) %"), What::FalseAlarm},
                     {QStringLiteral("P(FA) 95 %"), What::FalseAlarmInterval},
                     {QStringLiteral("P(FA) prevista %"), What::FalseAlarmPredicted}};
        if (importance) {
            m_columns.push_back({kImportanceHeader, What::Importance});
            m_columns.push_back({kImportanceIntervalHeader, What::ImportanceInterval});
        }
        if (linear) {
            m_columns.push_back({QStringLiteral("Soglia lineare"), What::SogliaLin});
            m_columns.push_back({QStringLiteral("P(FA) lineare %"), What::FalseAlarmLin});
            m_columns.push_back({QStringLiteral("P(FA) lineare 95 %"), What::FalseAlarmLinInterval});
            m_columns.push_back({QStringLiteral("Perdita a P(D) 50 % (dB)"), What::Loss50});
            m_columns.push_back({QStringLiteral("Perdita a P(D) 90 % (dB)"), What::Loss90});
        }
    }
}

int CurvesTable::rowCount() const
{
    if (!m_result)
        return 0;
    const std::size_t targets = m_result->lengths.size() * m_result->settings.falseAlarms.size();
    return int(m_kind == Kind::Points ? targets * m_result->settings.dbPoints().size() : targets);
}

CurvesTable::Place CurvesTable::place(const CampaignResult &result, int row) const
{
    // Rows run over the lengths, then the targets, then (for the points) the Si/Ni.
    const std::size_t targets = result.settings.falseAlarms.size();
    const std::size_t points = m_kind == Kind::Points ? result.lengths.front().points.front().size() : 1;
    const std::size_t r = std::size_t(row);
    const LengthResult &length = result.lengths[r / points / targets];
    const std::size_t t = r / points % targets;
    return {&length, &length.targets[t], m_kind == Kind::Points ? &length.points[t][r % points] : nullptr};
}

QString CurvesTable::cell(int row, int column) const
{
    return text(m_columns[std::size_t(column)].what, place(*m_result, row));
}

QString CurvesTable::text(What what, const Place &at)
{
    const TargetResult &target = *at.target;
    switch (what) {
    case What::Db: return numberToText(at.point->dB);
    case What::Length: return QString::number(at.length->length);
    case What::Target: return numberToText(target.falseAlarm);
    case What::Soglia: return thresholdText(target.threshold);
    case What::FalseAlarm: return measuredTexts(target.measured).value;
    case What::FalseAlarmInterval: return measuredTexts(target.measured).interval();
    case What::FalseAlarmPredicted: return predictedText(target.measured.predicted, measuredTexts(target.measured));
    case What::Detection: return measuredTexts(at.point->detection).value;
    case What::DetectionInterval: return measuredTexts(at.point->detection).interval();
    case What::DetectionPredicted:
        return predictedText(at.point->detection.predicted, measuredTexts(at.point->detection));
    case What::Gaussian: return predictedText(at.point->gaussianDetection, measuredTexts(at.point->detection));
    case What::Linear: return measuredTexts(at.point->detectionLin).value;
    case What::LinearInterval: return measuredTexts(at.point->detectionLin).interval();
    case What::LinearPredicted:
        return predictedText(at.point->detectionLin.predicted, measuredTexts(at.point->detectionLin));
    case What::Outside: {
        QStringList outside;
        if (target.measured.outside())
            outside << QStringLiteral("P(FA) prevista");
        if (at.point->detection.outside())
            outside << QStringLiteral("P(D) prevista");
        if (at.point->detectionLin.outside())
            outside << QStringLiteral("P(D) lineare prevista");
        return outside.join(QStringLiteral(", "));
    }
    case What::SogliaLin: return thresholdText(target.linearThreshold);
    case What::FalseAlarmLin: return measuredTexts(target.measuredLin).value;
    case What::FalseAlarmLinInterval: return measuredTexts(target.measuredLin).interval();
    case What::Loss50: return lossText(target.loss50);
    case What::Loss90: return lossText(target.loss90);
    case What::Importance: return measuredTexts(importanceRate(target)).value;
    case What::ImportanceInterval: return measuredTexts(importanceRate(target)).interval();
    }
    return {};
}

bool CurvesTable::sameRow(int row, const CampaignResult &other) const
{
    const auto same = [](const Rate &a, const Rate &b) {
        return a.count == b.count && a.steps == b.steps && a.predicted == b.predicted;
    };
    const Place a = place(*m_result, row), b = place(other, row);
    const bool targets = a.target->threshold == b.target->threshold && same(a.target->measured, b.target->measured)
                         && a.target->linearThreshold == b.target->linearThreshold && same(a.target->measuredLin, b.target->measuredLin)
                         && a.target->loss50 == b.target->loss50 && a.target->loss90 == b.target->loss90
                         && a.target->importance.has_value() == b.target->importance.has_value()
                         && (!a.target->importance || (a.target->importance->estimate == b.target->importance->estimate
                                                       && a.target->importance->interval.low == b.target->importance->interval.low
                                                       && a.target->importance->interval.high == b.target->importance->interval.high));
    if (!a.point)
        return targets;
    return targets && same(a.point->detection, b.point->detection) && a.point->gaussianDetection == b.point->gaussianDetection
           && same(a.point->detectionLin, b.point->detectionLin);
}

namespace {

// Rates measured over n steps at the counts whose texts are the longest: the fewest and the most,
// where the interval is narrowest on one side and its ends take the most decimals, and halfway.
std::vector<Rate> probeRates(std::int64_t n, bool upToHalf)
{
    n = std::max<std::int64_t>(n, 1);
    std::vector<std::int64_t> counts{0, 1, 2, 3, n / 1000, n / 100, n / 10, n / 3, n / 2, n / 2 + 1};
    if (!upToHalf) {
        for (const std::int64_t fromTop : {n / 10, n / 100, n / 1000, std::int64_t(3), std::int64_t(2), std::int64_t(1),
                                           std::int64_t(0)})
            counts.push_back(n - fromTop);
    }
    std::vector<Rate> rates;
    for (const std::int64_t k : counts) {
        if (k < 0 || k > n)
            continue;
        Rate rate;
        rate.count = k;
        rate.steps = n;
        rate.value = double(k) / double(n);
        rate.interval = theory::wilsonInterval(k, n);
        rates.push_back(rate);
    }
    return rates;
}

// The predictions whose texts are the longest: small rates the rule writes with many decimals,
// and rates just below 1. The exact law's and the linear correlator's predictions lie above the
// false-alarm rate of their threshold, a target of 10^-6 at least; the Gaussian approximation's
// tails, thinner, reach far below it.
std::vector<double> probePredictions(bool gaussian)
{
    std::vector<double> list{0, 1, 0.5, 0.999999, 0.9999999999};
    for (int e = gaussian ? -12 : -7; e < 0; ++e) {
        for (const double mantissa : {1.0, 1.23456789, 9.87654321})
            list.push_back(mantissa * std::pow(10.0, e));
    }
    return list;
}

// A rate's texts as a table shows it beside its prediction's: over fewer steps (a point still
// measured) a rate has no more decimals than over all of them.
struct Probe {
    RateTexts measured;
    QStringList predicted;
};

// Each probe rate over these steps with each of the predictions, which can give it more
// decimals, and with none.
std::vector<Probe> probes(std::int64_t steps, bool upToHalf)
{
    std::vector<Probe> list{{RateTexts{}, {}}};
    for (const double p : probePredictions(false))
        list.front().predicted << predictedText(p, RateTexts{});
    for (Rate rate : probeRates(steps, upToHalf)) {
        for (const double p : probePredictions(false)) {
            rate.predicted = p;
            const RateTexts measured = measuredTexts(rate);
            list.push_back({measured, {predictedText(p, measured)}});
        }
    }
    return list;
}

// The predictions' texts beside the probes; a Gaussian prediction stands beside the exact one's
// measured rate: any of them beside any.
QStringList predictionTexts(const std::vector<Probe> &beside, bool gaussian)
{
    QSet<QString> texts;
    for (const Probe &probe : beside) {
        for (const QString &text : probe.predicted)
            texts.insert(text);
        if (gaussian) {
            for (const double p : probePredictions(true))
                texts.insert(predictedText(p, probe.measured));
        }
    }
    return QStringList(texts.begin(), texts.end());
}

QStringList valueTexts(const std::vector<Probe> &rates)
{
    QSet<QString> texts;
    for (const Probe &probe : rates)
        texts.insert(probe.measured.value);
    return QStringList(texts.begin(), texts.end());
}

QStringList intervalTexts(const std::vector<Probe> &rates)
{
    QSet<QString> texts;
    for (const Probe &probe : rates)
        texts.insert(probe.measured.interval());
    return QStringList(texts.begin(), texts.end());
}

// Importance sampling's estimates at the widest: rates from 10^-10 up with intervals of some 10 %
// and 30 %, beside predictions that ask many decimals.
QStringList importanceTexts(bool values)
{
    QSet<QString> texts;
    for (int e = -10; e < 0; ++e) {
        for (const double mantissa : {1.0, 1.23456789, 9.87654321}) {
            for (const double spread : {0.1, 0.3}) {
                Rate rate;
                rate.steps = 1000;
                rate.value = mantissa * std::pow(10.0, e);
                rate.interval = {rate.value * (1 - 1.96 * spread), std::min(1.0, rate.value * (1 + 1.96 * spread))};
                for (const double p : probePredictions(false)) {
                    rate.predicted = p;
                    const RateTexts measured = measuredTexts(rate);
                    texts.insert(values ? measured.value : measured.interval());
                }
            }
        }
    }
    return QStringList(texts.begin(), texts.end());
}

} // namespace

std::vector<QStringList> CurvesTable::widestTexts() const
{
    std::vector<QStringList> widest(m_columns.size());
    if (!m_result)
        return widest;
    const CampaignSettings &settings = m_result->settings;
    const std::vector<Probe> detections = probes(settings.steps, false), falseAlarms = probes(noiseSteps(settings), true);

    for (std::size_t c = 0; c < m_columns.size(); ++c) {
        QStringList &texts = widest[c];
        switch (m_columns[c].what) {
        case What::Db:
            for (const double dB : settings.dbPoints())
                texts << numberToText(dB);
            break;
        case What::Length:
            for (const auto length : settings.lengths)
                texts << QString::number(length);
            break;
        case What::Target:
            for (const double target : settings.falseAlarms)
                texts << numberToText(target);
            break;
        case What::Soglia:
        case What::SogliaLin:
            for (const LengthResult &length : m_result->lengths) {
                for (const TargetResult &target : length.targets)
                    texts << thresholdText(m_columns[c].what == What::Soglia ? target.threshold : target.linearThreshold);
            }
            break;
        case What::FalseAlarm:
        case What::FalseAlarmLin: texts = valueTexts(falseAlarms); break;
        case What::FalseAlarmInterval:
        case What::FalseAlarmLinInterval: texts = intervalTexts(falseAlarms); break;
        case What::FalseAlarmPredicted: texts = predictionTexts(falseAlarms, false); break;
        case What::Detection:
        case What::Linear: texts = valueTexts(detections); break;
        case What::DetectionInterval:
        case What::LinearInterval: texts = intervalTexts(detections); break;
        case What::DetectionPredicted:
        case What::LinearPredicted: texts = predictionTexts(detections, false); break;
        case What::Gaussian: texts = predictionTexts(detections, true); break;
        case What::Outside:
            texts << QStringLiteral("P(FA) prevista, P(D) prevista, P(D) lineare prevista");
            break;
        case What::Importance:
        case What::ImportanceInterval:
            texts = importanceTexts(m_columns[c].what == What::Importance);
            break;
        case What::Loss50:
        case What::Loss90:
            // A loss is a difference of two Si/Ni within the range.
            texts << lossText(settings.dbFrom - settings.dbTo - 0.01) << lossText(settings.dbTo - settings.dbFrom - 0.01);
            break;
        }
    }
    return widest;
}

namespace {

// A rate or a threshold with the digits that read back to the same double, as the command line's
// CSV writes them, and the locale's separator.
QString fullNumber(double value, const QString &point)
{
    QString text = QString::number(value == 0 ? 0.0 : value, 'g', QLocale::FloatingPointShortest);
    text.replace(QLatin1Char('.'), point);
    return text;
}

// Whether the campaign is complete or partial, with its seed and steps.
QString summarySection(const CampaignResult &result)
{
    QString text;
    text += spreadsheetCsvLine({QStringLiteral("Curve di rivelazione"),
                                result.partial ? QStringLiteral("interrotta: risultati parziali") : QStringLiteral("completa")});
    text += spreadsheetCsvLine({QStringLiteral("Catene completate"), QString::number(result.chainsDone),
                                QString::number(result.chainsTotal)});
    text += spreadsheetCsvLine({QStringLiteral("Seme"), QString::number(result.settings.seed)});
    text += spreadsheetCsvLine({QStringLiteral("Passi per punto"), QString::number(result.settings.steps)});
    text += spreadsheetCsvLine({QStringLiteral("Passi di rumore al massimo"), QString::number(result.settings.noiseCap)});
    return text;
}

// The command line's rows, those of the points measured: a partial campaign writes no empty rows.
QString pointsSection(const CampaignResult &result, const QString &point)
{
    const QStringList lines = QString::fromStdString(campaignCsv(result)).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    const QStringList header = lines.front().split(QLatin1Char(','));
    const qsizetype steps = header.indexOf(QStringLiteral("passi"));
    QString text = spreadsheetCsvLine(header);
    for (qsizetype i = 1; i < lines.size(); ++i) {
        QStringList fields = lines[i].split(QLatin1Char(','));
        if (steps >= 0 && fields[steps] == QStringLiteral("0"))
            continue;
        for (QString &field : fields)
            field.replace(QLatin1Char('.'), point);
        text += spreadsheetCsvLine(fields);
    }
    return text;
}

// Each target: its P(FA) with its count and steps, its interval, its prediction and the losses.
QString targetsSection(const CampaignResult &result, const QString &point)
{
    const auto number = [&point](double value) { return fullNumber(value, point); };
    const bool linear = result.settings.linear;
    QStringList header{QStringLiteral("beta"), QStringLiteral("pfa_obiettivo"), QStringLiteral("soglia"),
                       QStringLiteral("pfa_passi"), QStringLiteral("pfa_conteggio"), QStringLiteral("pfa"),
                       QStringLiteral("pfa_ic_inf"), QStringLiteral("pfa_ic_sup"), QStringLiteral("pfa_prevista")};
    if (linear) {
        header << QStringLiteral("soglia_lineare") << QStringLiteral("pfa_lineare_conteggio") << QStringLiteral("pfa_lineare")
               << QStringLiteral("pfa_lineare_ic_inf") << QStringLiteral("pfa_lineare_ic_sup")
               << QStringLiteral("pfa_lineare_prevista") << QStringLiteral("perdita_50_db") << QStringLiteral("perdita_90_db");
    }
    const bool importance = result.settings.rareFalseAlarms;
    if (importance)
        header << QStringLiteral("pfa_importanza") << QStringLiteral("pfa_importanza_es") << QStringLiteral("pfa_importanza_ic_inf")
               << QStringLiteral("pfa_importanza_ic_sup") << QStringLiteral("pfa_importanza_prove")
               << QStringLiteral("pfa_importanza_passi");
    QString text = spreadsheetCsvLine(header);
    for (const LengthResult &length : result.lengths) {
        for (const TargetResult &target : length.targets) {
            const Rate &fa = target.measured;
            QStringList fields{QString::number(length.length), number(target.falseAlarm), number(target.threshold),
                               QString::number(fa.steps), QString::number(fa.count), number(fa.value), number(fa.interval.low),
                               number(fa.interval.high), number(fa.predicted)};
            if (linear) {
                const Rate &lin = target.measuredLin;
                const auto loss = [&number](const std::optional<double> &value) { return value ? number(*value) : QString(); };
                fields << number(target.linearThreshold) << QString::number(lin.count) << number(lin.value) << number(lin.interval.low)
                       << number(lin.interval.high) << number(lin.predicted) << loss(target.loss50) << loss(target.loss90);
            }
            if (importance) {
                if (const auto &is = target.importance)
                    fields << number(is->estimate) << number(is->standardError) << number(is->interval.low)
                           << number(is->interval.high) << QString::number(is->trials) << QString::number(is->steps);
                else
                    fields << QString() << QString() << QString() << QString() << QString() << QString();
            }
            text += spreadsheetCsvLine(fields);
        }
    }
    return text;
}

} // namespace

QString curvesCsv(const CampaignResult &result)
{
    const QString point = decimalSeparator();
    return summarySection(result) + QLatin1Char('\n') + pointsSection(result, point) + QLatin1Char('\n')
           + targetsSection(result, point) + QLatin1Char('\n') + requiredSiNiCsv(result, point);
}
