#pragma once

#include "core/campaign/campaign.h"

#include <QGroupBox>

#include <array>
#include <optional>

class QCheckBox;
class QDoubleSpinBox;
class QGridLayout;
class QLineEdit;
class QSpinBox;

// "Campagna": the controls that describe a campaign of the detection curves (the Betas, the
// targets of P(FA) with a free one, the range of Si/Ni and its step, the steps a point, the cap
// on the noise steps, the seed and the linear correlator) and the campaign read from them. Each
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

    // The targets offered as check boxes; the free value adds one.
    static constexpr std::array<double, 4> kFalseAlarms{0.1, 0.01, 0.001, 0.0001};

private:
    // The rows of the panel, top to bottom, each with its labels. A control enters the focus
    // chain when its row is added, in the row's order: the order Tab follows.
    void addLengths(QGridLayout *grid);
    void addFalseAlarms(QGridLayout *grid);
    void addRange(QGridLayout *grid);
    void addRun(QGridLayout *grid);
    // The ranges, defaults and descriptions of the fields of counts and of the seed.
    void setUpFields();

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
};
