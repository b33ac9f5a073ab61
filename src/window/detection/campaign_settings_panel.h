#pragma once

#include "core/campaign/campaign.h"

#include <QGroupBox>

#include <array>
#include <optional>
#include <vector>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QGridLayout;
class QLineEdit;
class QSpinBox;

// What the panel's controls show, as they show it: the Betas and the targets' boxes ticked, the
// free target and the seed as typed, the numbers of the fields. Kept from one start to the next
// (kept_campaign), and set from a campaign reopened.
struct CampaignControls {
    std::vector<std::int16_t> lengths{100};
    std::vector<double> falseAlarms{0.01, 0.001}; // among CampaignSettingsPanel::kFalseAlarms
    QString otherFalseAlarm;
    double dbFrom = -18, dbTo = 6, dbStep = 1;
    qint64 steps = 10'000;
    qint64 noiseCap = terna::campaign::kDefaultNoiseCap;
    QString seed;                                 // empty: from the clock
    bool linear = false;
    bool rareFalseAlarms = false;                 // importance sampling beside the count
    terna::InputLaw law = terna::InputLaw::uniform;

    bool operator==(const CampaignControls &) const = default;
};

// "Campagna": the controls that describe a campaign of the detection curves (the Betas, the
// targets of P(FA) with a free one, the range of Si/Ni and its step, the steps a point, the cap
// on the noise steps, the seed, the linear correlator and the inputs' law) and the campaign read from them. Each
// control is named after its label for assistive technology, and the labels' Alt keys move the
// focus to their controls.
class CampaignSettingsPanel : public QGroupBox {
    Q_OBJECT

public:
    explicit CampaignSettingsPanel(QWidget *parent = nullptr);

    // The campaign the controls describe; nothing, with the reason, when they describe none.
    // Reading draws nothing: with the seed field empty the seed is the settings' default, and
    // the campaign's own is drawn from the clock where it starts (seedLeftToClock()).
    std::optional<terna::campaign::CampaignSettings> settings(QString *error = nullptr) const;
    // The seed field is empty: the campaign's seed comes from the clock.
    bool seedLeftToClock() const;

    // What the controls show, and the controls set to show it (a Beta or a target the panel
    // has no box for is left out).
    CampaignControls controls() const;
    void setControls(const CampaignControls &controls);
    // The controls that describe a campaign: its targets without a box of their own go to the
    // free field, which holds one (the first); nothing when it has more than one.
    static std::optional<CampaignControls> controlsOf(const terna::campaign::CampaignSettings &settings);

    QCheckBox *lengthBox(std::size_t i) const { return m_lengths[i]; }
    QCheckBox *falseAlarmBox(std::size_t i) const { return m_falseAlarms[i]; }
    QLineEdit *otherFalseAlarm() const { return m_otherFalseAlarm; }
    QDoubleSpinBox *fromBox() const { return m_from; }
    QDoubleSpinBox *toBox() const { return m_to; }
    QDoubleSpinBox *stepBox() const { return m_step; }
    QSpinBox *stepsBox() const { return m_steps; }
    QDoubleSpinBox *noiseCapBox() const { return m_noiseCap; }
    QLineEdit *seedEdit() const { return m_seed; }
    QCheckBox *linearBox() const { return m_linear; }
    QCheckBox *importanceBox() const { return m_importance; }
    // "Ingressi": the law of the signal and the noises, uniform (the main window's) or Gaussian.
    QComboBox *lawBox() const { return m_law; }

    // The targets offered as check boxes; the free value adds one.
    static constexpr std::array<double, 4> kFalseAlarms{0.1, 0.01, 0.001, 0.0001};
    // The finest step of Si/Ni the step's field takes.
    static constexpr double kSmallestDbStep = 0.01;

signals:
    // A control changed what it shows (by the user or by setControls).
    void changed();

private:
    // The rows of the panel, top to bottom, each with its labels. A control enters the focus
    // chain when its row is added, in the row's order: the order Tab follows.
    void addLengths(QGridLayout *grid);
    void addFalseAlarms(QGridLayout *grid);
    void addRange(QGridLayout *grid);
    void addRun(QGridLayout *grid);
    // The ranges and descriptions of the fields of counts and of the seed.
    void setUpFields();
    void announceChanges();

    std::array<QCheckBox *, terna::campaign::kLengths.size()> m_lengths{};
    std::array<QCheckBox *, kFalseAlarms.size()> m_falseAlarms{};
    QLineEdit *m_otherFalseAlarm;
    QDoubleSpinBox *m_from;
    QDoubleSpinBox *m_to;
    QDoubleSpinBox *m_step;
    QSpinBox *m_steps;
    QDoubleSpinBox *m_noiseCap;
    QLineEdit *m_seed;
    QCheckBox *m_linear;
    // P(FA) by importance sampling beside the count, and targets down to 10^-10.
    QCheckBox *m_importance;
    QComboBox *m_law;
};
