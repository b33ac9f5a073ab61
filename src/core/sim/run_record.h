#pragma once

#include "core/rules/run_counts.h"

#include <span>
#include <vector>

namespace terna {

// The settings a step runs with: Si/Ni in dB, the averaging length of Beta and the threshold.
struct RunSettings {
    int dB = 18;
    int length = 100;
    double threshold = 0;

    friend bool operator==(const RunSettings &, const RunSettings &) = default;
};

// The two leaky sums as a run's first step found them: the sums carry over from run to run, so
// what a run can be expected to count depends on them where the memory is long.
struct StartSums {
    double somma18 = 0;
    double somma348 = 0;
};

// A run of kStepsPerRun steps once it has ended: its place in the window's history, the settings at
// its first step, whether any of them changed before its last, and what the captions counted.
struct CompletedRun {
    int number = 0;
    RunSettings settings;
    bool settingsChanged = false;
    int allarmi = 0;
    int rivelazioni = 0;
    int conteggi = 0;
    StartSums startSums;
};

// The outputs of the run going on, as the step compares them with the threshold (twice each
// output), and the runs completed so far. The current run's outputs stay until the next run
// takes its first step, so after a run they are exactly the finished run's.
class RunRecord {
public:
    static constexpr int kCapacity = kStepsPerRun;

    RunRecord()
    {
        m_doubled18.reserve(kCapacity);
        m_doubled348.reserve(kCapacity);
        m_completed.reserve(64);
    }

    // One step's outputs with the settings it ran with; the first step of a run starts afresh.
    void addStep(bool firstOfRun, double uscita18, double uscita348, const RunSettings &settings)
    {
        if (firstOfRun) {
            m_doubled18.clear();
            m_doubled348.clear();
            m_start = settings;
            m_changed = false;
        }
        if (m_doubled18.size() < std::size_t(kCapacity)) {
            m_doubled18.push_back(2 * uscita18);
            m_doubled348.push_back(2 * uscita348);
        }
        m_changed = m_changed || !(settings == m_start);
    }

    // The sums the next step starts from, told before a run's first step.
    void setStartSums(const StartSums &sums) { m_startSums = sums; }

    // The run has ended with these counts.
    void completeRun(int conteggi, int allarmi, int rivelazioni)
    {
        m_completed.push_back(
            {int(m_completed.size()) + 1, m_start, m_changed, allarmi, rivelazioni, conteggi, m_startSums});
    }

    int size() const { return int(m_doubled18.size()); }
    std::span<const double> doubled18() const { return m_doubled18; }
    std::span<const double> doubled348() const { return m_doubled348; }
    const std::vector<CompletedRun> &completedRuns() const { return m_completed; }
    // The sums the current (or last) run started from.
    const StartSums &startSums() const { return m_startSums; }
    // The settings of the current (or last) run's first step, and whether a later step of it ran
    // with others.
    const RunSettings &runSettings() const { return m_start; }
    bool runSettingsChanged() const { return m_changed; }

private:
    std::vector<double> m_doubled18;
    std::vector<double> m_doubled348;
    RunSettings m_start;
    bool m_changed = false;
    StartSums m_startSums;
    std::vector<CompletedRun> m_completed;
};

} // namespace terna
