/*
 * Builds the form on which a campaign is set up and translates between its widgets and two data
 * types. CampaignControls is the raw state of the form, read by controls() and written by
 * setControls(), with texts kept as typed; CampaignSettings is what a campaign runs on, and
 * settings() hands it out only after checking it. controlsOf() goes the other way, from settings
 * to the controls that show them. The check boxes follow kLengths and kFalseAlarms index by index,
 * and the law's box follows kInputLaws, so tables and widgets must stay in step.
 */
#include "window/detection/campaign_settings_panel.h"

#include "window/shared/number_text.h"
#include "window/widgets/typed_number_box.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QSpinBox>
#include <QStyle>
#include <QStyleOptionFrame>

#include <algorithm>
#include <cmath>

using namespace terna::campaign;

namespace {

// The lower limit is a parameter because the two ends of the range start at kMinimumDb and the
// step at kSmallestDbStep. The box has no parent until a layout of the panel takes it in.
QDoubleSpinBox *dbBox(double minimum)
{
    auto *box = new TypedNumberBox;
    box->setRange(minimum, kMaximumDb);
    box->setDecimals(2);
    box->setSingleStep(1);
    box->setSuffix(QStringLiteral(" dB"));
    return box;
}

// A label whose Alt key only moves the focus to its buddy: a QLabel clicks a buddy that is a
// button, which would tick or untick the first check box of a row.
class FocusLabel : public QLabel {
public:
    using QLabel::QLabel;

protected:
    bool event(QEvent *event) override
    {
        // Returning true here keeps the event from QLabel's own handler, which is the one that
        // clicks; anything else still goes to it.
        if (event->type() == QEvent::Shortcut && buddy()) {
            buddy()->setFocus(Qt::ShortcutFocusReason);
            window()->setAttribute(Qt::WA_KeyboardFocusChange);
            return true;
        }
        return QLabel::event(event);
    }
};

// A label for a control: its buddy takes the focus on its Alt key, and the control is named
// after it for assistive technology.
QLabel *labelFor(const QString &text, QWidget *control)
{
    auto *label = new QLabel(text);
    label->setBuddy(control);
    QString name = text;
    // The shown text becomes a plain name: "Altr&o valore:" gives "Altro valore". A caller that
    // wants another accessible name has to set it after this call, as addFalseAlarms does.
    name.remove(QLatin1Char('&'));
    if (name.endsWith(QLatin1Char(':')))
        name.chop(1);
    control->setAccessibleName(name);
    control->setObjectName(name);
    return label;
}

// A line edit wide enough for a text of this many digits, as the style draws it.
void fitDigits(QLineEdit *edit, int digits)
{
    // The width is built from the inside out: the digits, the margins, then the frame that the
    // style adds through sizeFromContents. A line width of 0 stands for an edit without a frame.
    QStyleOptionFrame option;
    option.initFrom(edit);
    option.lineWidth = edit->hasFrame() ? edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, edit) : 0;
    const QMargins margins = edit->textMargins();
    // QLineEdit keeps 2 pixels each side of the text, and the cursor's width.
    const int text = edit->fontMetrics().horizontalAdvance(QString(digits, QLatin1Char('0'))) + 2 * 2 + 1
                     + margins.left() + margins.right();
    const QSize size = edit->style()->sizeFromContents(QStyle::CT_LineEdit, &option,
                                                       QSize(text, edit->sizeHint().height()), edit);
    edit->setMinimumWidth(size.width());
    edit->setMaximumWidth(size.width());
}

} // namespace

CampaignSettingsPanel::CampaignSettingsPanel(QWidget *parent)
    : QGroupBox(QStringLiteral("Campagna"), parent), m_otherFalseAlarm(new QLineEdit), m_from(dbBox(kMinimumDb)),
      m_to(dbBox(kMinimumDb)), m_step(dbBox(kSmallestDbStep)), m_steps(new QSpinBox), m_noiseCap(new QDoubleSpinBox),
      m_seed(new QLineEdit), m_linear(new QCheckBox(QStringLiteral("Correlatore &lineare"))),
      m_importance(new QCheckBox(QStringLiteral("Campio&namento d'importanza per P(FA)"))),
      m_law(new QComboBox)
{
    auto *grid = new QGridLayout(this);
    // The order matters: the check boxes must exist before setControls reaches them, and
    // setUpFields must set the ranges before a value is put in and the tooltips before addRun
    // copies one.
    addLengths(grid);
    addFalseAlarms(grid);
    setUpFields();
    addRange(grid);
    addRun(grid);
    // Shown in the range's row, where there is width to spare, but reached after the others.
    setTabOrder(m_importance, m_law);
    grid->setColumnStretch(1, 1);
    // The defaults go in before the signals are connected, so building the panel announces no
    // change.
    setControls(CampaignControls{});
    announceChanges();
}

// Joins the controls to changed one by one. A later setControls can therefore announce several
// times, while the widgets it has not reached yet still show their old values.
void CampaignSettingsPanel::announceChanges()
{
    for (QCheckBox *box : m_lengths)
        connect(box, &QCheckBox::toggled, this, &CampaignSettingsPanel::changed);
    for (QCheckBox *box : m_falseAlarms)
        connect(box, &QCheckBox::toggled, this, &CampaignSettingsPanel::changed);
    connect(m_linear, &QCheckBox::toggled, this, &CampaignSettingsPanel::changed);
    connect(m_importance, &QCheckBox::toggled, this, &CampaignSettingsPanel::changed);
    connect(m_law, &QComboBox::currentIndexChanged, this, &CampaignSettingsPanel::changed);
    for (QLineEdit *edit : {m_otherFalseAlarm, m_seed})
        connect(edit, &QLineEdit::textChanged, this, &CampaignSettingsPanel::changed);
    for (QDoubleSpinBox *box : {m_from, m_to, m_step, m_noiseCap})
        connect(box, &QDoubleSpinBox::valueChanged, this, &CampaignSettingsPanel::changed);
    connect(m_steps, &QSpinBox::valueChanged, this, &CampaignSettingsPanel::changed);
}

// Reads the form as it stands, without judging it: a false alarm that is no number comes back as
// its text. Values fit to run come from settings() instead.
CampaignControls CampaignSettingsPanel::controls() const
{
    CampaignControls shown;
    // A new CampaignControls holds the defaults, so the list is emptied before the ticked lengths
    // go in.
    shown.lengths.clear();
    for (std::size_t i = 0; i < kLengths.size(); ++i) {
        if (m_lengths[i]->isChecked())
            shown.lengths.push_back(kLengths[i]);
    }
    shown.falseAlarms.clear();
    for (std::size_t i = 0; i < kFalseAlarms.size(); ++i) {
        if (m_falseAlarms[i]->isChecked())
            shown.falseAlarms.push_back(kFalseAlarms[i]);
    }
    shown.otherFalseAlarm = m_otherFalseAlarm->text();
    shown.dbFrom = m_from->value();
    shown.dbTo = m_to->value();
    shown.dbStep = m_step->value();
    shown.steps = m_steps->value();
    shown.noiseCap = std::llround(m_noiseCap->value());
    shown.seed = m_seed->text();
    shown.linear = m_linear->isChecked();
    shown.rareFalseAlarms = m_importance->isChecked();
    // The index is -1 when the box has no choice; the first law is then taken.
    shown.law = terna::kInputLaws[std::size_t(std::max(m_law->currentIndex(), 0))];
    return shown;
}

void CampaignSettingsPanel::setControls(const CampaignControls &shown)
{
    for (std::size_t i = 0; i < kLengths.size(); ++i)
        m_lengths[i]->setChecked(std::find(shown.lengths.begin(), shown.lengths.end(), kLengths[i]) != shown.lengths.end());
    // Targets are matched by exact equality with the table, so one that is not in it ticks no box;
    // controlsOf puts such a target in the text field instead.
    for (std::size_t i = 0; i < kFalseAlarms.size(); ++i) {
        m_falseAlarms[i]->setChecked(std::find(shown.falseAlarms.begin(), shown.falseAlarms.end(), kFalseAlarms[i])
                                     != shown.falseAlarms.end());
    }
    m_otherFalseAlarm->setText(shown.otherFalseAlarm);
    m_from->setValue(shown.dbFrom);
    m_to->setValue(shown.dbTo);
    m_step->setValue(shown.dbStep);
    // Clamped while still 64 bits wide, so that a count beyond int cannot wrap in the conversion.
    m_steps->setValue(int(std::clamp<qint64>(shown.steps, kMinimumSteps, kMaximumSteps)));
    m_noiseCap->setValue(double(shown.noiseCap));
    m_seed->setText(shown.seed);
    m_linear->setChecked(shown.linear);
    m_importance->setChecked(shown.rareFalseAlarms);
    const auto law = std::find(terna::kInputLaws.begin(), terna::kInputLaws.end(), shown.law);
    // A law that is not in the table falls back to the first.
    m_law->setCurrentIndex(law == terna::kInputLaws.end() ? 0 : int(law - terna::kInputLaws.begin()));
}

// Finds the controls that show these settings, or nothing when the false alarms do not fit: a
// target with a check box ticks it, one other goes in the text field, and a second other has no
// place.
std::optional<CampaignControls> CampaignSettingsPanel::controlsOf(const CampaignSettings &settings)
{
    CampaignControls shown;
    shown.lengths = settings.lengths;
    shown.falseAlarms.clear();
    for (const double target : settings.falseAlarms) {
        // The text field gets the shortest digits that read back as the same double: 0.002 becomes
        // 0,002 where the decimal separator is a comma.
        if (std::find(kFalseAlarms.begin(), kFalseAlarms.end(), target) != kFalseAlarms.end())
            shown.falseAlarms.push_back(target);
        else if (shown.otherFalseAlarm.isEmpty())
            shown.otherFalseAlarm = QString::number(target, 'g', QLocale::FloatingPointShortest)
                                        .replace(QLatin1Char('.'), decimalSeparator());
        else
            return std::nullopt;
    }
    shown.dbFrom = settings.dbFrom;
    shown.dbTo = settings.dbTo;
    shown.dbStep = settings.dbStep;
    shown.steps = settings.steps;
    shown.noiseCap = settings.noiseCap;
    // The seed is written out in full, so the form names this very seed and seedLeftToClock() no
    // longer holds.
    shown.seed = QString::number(settings.seed);
    shown.linear = settings.linear;
    shown.rareFalseAlarms = settings.rareFalseAlarms;
    shown.law = settings.law;
    return shown;
}

void CampaignSettingsPanel::addLengths(QGridLayout *grid)
{
    auto *row = new QHBoxLayout;
    for (std::size_t i = 0; i < kLengths.size(); ++i) {
        m_lengths[i] = new QCheckBox(QString::number(kLengths[i]));
        m_lengths[i]->setObjectName(QStringLiteral("Beta %1").arg(kLengths[i]));
        m_lengths[i]->setAccessibleName(QStringLiteral("Beta %1").arg(kLengths[i]));
        row->addWidget(m_lengths[i]);
    }
    row->addStretch(1);
    auto *label = new FocusLabel(QStringLiteral("&Beta:"));
    label->setBuddy(m_lengths[0]);
    grid->addWidget(label, 0, 0);
    grid->addLayout(row, 0, 1);
}

void CampaignSettingsPanel::addFalseAlarms(QGridLayout *grid)
{
    auto *row = new QHBoxLayout;
    for (std::size_t i = 0; i < kFalseAlarms.size(); ++i) {
        m_falseAlarms[i] = new QCheckBox(numberToText(kFalseAlarms[i]));
        // The object name has the number with a decimal point whatever the locale, as QString::arg
        // writes it; the accessible name spells it as the box does.
        m_falseAlarms[i]->setObjectName(QStringLiteral("P(FA) %1").arg(kFalseAlarms[i]));
        m_falseAlarms[i]->setAccessibleName(QStringLiteral("P(FA) %1").arg(numberToText(kFalseAlarms[i])));
        row->addWidget(m_falseAlarms[i]);
    }
    m_otherFalseAlarm->setPlaceholderText(QStringLiteral("nessuna"));
    m_otherFalseAlarm->setMaximumWidth(120);
    row->addWidget(labelFor(QStringLiteral("Altr&o valore:"), m_otherFalseAlarm));
    // Replaces the name that labelFor has just given, which does not say what the value is of; the
    // object name stays.
    m_otherFalseAlarm->setAccessibleName(QStringLiteral("Altro valore di P(FA)"));
    m_otherFalseAlarm->setAccessibleDescription(QStringLiteral("da 0,000001 a 0,5; vuoto: nessuno"));
    row->addWidget(m_otherFalseAlarm);
    row->addStretch(1);
    auto *label = new FocusLabel(QStringLiteral("P(&FA):"));
    label->setBuddy(m_falseAlarms[0]);
    grid->addWidget(label, 1, 0);
    grid->addLayout(row, 1, 1);
}

void CampaignSettingsPanel::setUpFields()
{
    m_steps->setRange(int(kMinimumSteps), int(kMaximumSteps));
    m_steps->setSingleStep(1000);
    m_steps->setGroupSeparatorShown(true);
    // A double box without decimals can hold whole numbers past the range of int. The decimals are
    // set first because the limits are rounded to them.
    m_noiseCap->setDecimals(0);
    m_noiseCap->setRange(double(kMinimumNoiseCap), double(kMaximumNoiseCap));
    // The step follows the size of the value: at 2,500,000 one click moves by 100,000.
    m_noiseCap->setStepType(QAbstractSpinBox::AdaptiveDecimalStepType);
    m_noiseCap->setGroupSeparatorShown(true);
    m_noiseCap->setToolTip(QStringLiteral(
        "I passi di solo rumore su cui ogni Beta misura P(FA), al pi\u00f9: la misura si ferma prima, quando "
        "l'errore relativo della P(FA) obiettivo pi\u00f9 piccola scende al 10 %. Da alzare per P(FA) obiettivo "
        "molto piccole, che altrimenti restano misurate con meno precisione."));
    m_seed->setPlaceholderText(QStringLiteral("dall'orologio"));
    // The largest 64-bit number has twenty digits, yet some numbers of twenty digits are larger,
    // so settings() still checks the value.
    m_seed->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,20}")), m_seed));
    fitDigits(m_seed, 20);
    m_linear->setObjectName(QStringLiteral("Correlatore lineare"));
    m_linear->setAccessibleName(QStringLiteral("Correlatore lineare"));
    m_importance->setObjectName(QStringLiteral("Campionamento d'importanza per P(FA)"));
    m_importance->setAccessibleName(QStringLiteral("Campionamento d'importanza per P(FA)"));
    m_importance->setToolTip(QStringLiteral(
        "Misura anche ogni P(FA) obiettivo per campionamento d'importanza, con il suo intervallo al 95 %, accanto al "
        "conteggio: con poche migliaia di passi arriva a P(FA) fino a 0,0000000001, che il conteggio non raggiunge."));
    m_importance->setAccessibleDescription(m_importance->toolTip());
}

void CampaignSettingsPanel::addRange(QGridLayout *grid)
{
    auto *row = new QHBoxLayout;
    row->addWidget(labelFor(QStringLiteral("&Si/Ni da"), m_from));
    row->addWidget(m_from);
    row->addWidget(labelFor(QStringLiteral("&a"), m_to));
    row->addWidget(m_to);
    row->addWidget(labelFor(QStringLiteral("&passo"), m_step));
    row->addWidget(m_step);
    row->addSpacing(16);
    row->addWidget(labelFor(QStringLiteral("Passi pe&r punto"), m_steps));
    row->addWidget(m_steps);
    row->addSpacing(16);
    // In the order of kInputLaws, so that the index is the law. No Alt key: every letter of its
    // label has one already; Tab reaches it after the other settings.
    m_law->addItem(QStringLiteral("uniformi"));
    m_law->addItem(QStringLiteral("gaussiani"));
    row->addWidget(labelFor(QStringLiteral("Ingressi"), m_law));
    m_law->setAccessibleDescription(QStringLiteral(
        "la legge del segnale e dei disturbi: uniformi, come nella finestra principale, o gaussiani"));
    row->addWidget(m_law);
    row->addStretch(1);
    grid->addLayout(row, 2, 0, 1, 2);
}

void CampaignSettingsPanel::addRun(QGridLayout *grid)
{
    auto *row = new QHBoxLayout;
    row->addWidget(labelFor(QStringLiteral("Passi di rumore al &massimo"), m_noiseCap));
    // The tooltip is there to copy only because setUpFields has already run.
    m_noiseCap->setAccessibleDescription(m_noiseCap->toolTip());
    row->addWidget(m_noiseCap);
    row->addSpacing(16);
    row->addWidget(labelFor(QStringLiteral("S&eme"), m_seed));
    m_seed->setAccessibleDescription(QStringLiteral("un intero da 0 a 18446744073709551615; vuoto: dall'orologio"));
    row->addWidget(m_seed);
    row->addSpacing(16);
    row->addWidget(m_linear);
    row->addSpacing(16);
    row->addWidget(m_importance);
    row->addStretch(1);
    grid->addLayout(row, 3, 0, 1, 2);
}

// When this holds, settings() leaves the seed as CampaignSettings starts it and reads no clock, so
// choosing one falls to the caller.
bool CampaignSettingsPanel::seedLeftToClock() const
{
    return m_seed->text().isEmpty();
}

// Checks the form and gives settings that settingsError accepts, as CampaignRunner::start
// requires. On failure it returns nothing and, if `error` is not null, puts a sentence for the
// user there; on success `error` is left as it was.
std::optional<CampaignSettings> CampaignSettingsPanel::settings(QString *error) const
{
    const auto fail = [error](const QString &why) -> std::optional<CampaignSettings> {
        if (error)
            *error = why;
        return std::nullopt;
    };
    CampaignSettings settings;
    settings.lengths.clear();
    for (std::size_t i = 0; i < kLengths.size(); ++i) {
        if (m_lengths[i]->isChecked())
            settings.lengths.push_back(kLengths[i]);
    }
    settings.falseAlarms.clear();
    for (std::size_t i = 0; i < kFalseAlarms.size(); ++i) {
        if (m_falseAlarms[i]->isChecked())
            settings.falseAlarms.push_back(kFalseAlarms[i]);
    }
    const bool importance = m_importance->isChecked();
    if (!m_otherFalseAlarm->text().trimmed().isEmpty()) {
        const std::optional<double> other = fieldNumber(m_otherFalseAlarm->text());
        // Importance sampling lowers the smallest target allowed: 0.00000001 passes with its box
        // ticked and is refused without it.
        const double smallest = importance ? kMinimumRareFalseAlarm : kMinimumFalseAlarm;
        // Written as a negated range so that a NaN, for which both comparisons are false, is
        // refused too.
        if (!other || !(*other >= smallest && *other <= kMaximumFalseAlarm))
            return fail(importance ? QStringLiteral("Altro valore di P(FA): un numero da 0,0000000001 a 0,5")
                                   : QStringLiteral("Altro valore di P(FA): un numero da 0,000001 a 0,5"));
        // A typed value equal to a ticked one is counted once.
        if (std::find(settings.falseAlarms.begin(), settings.falseAlarms.end(), *other) == settings.falseAlarms.end())
            settings.falseAlarms.push_back(*other);
    }
    // Largest first, wherever the typed value falls: 0.01 and 0.0001 with a typed 0.001 become
    // 0.01, 0.001, 0.0001.
    std::sort(settings.falseAlarms.begin(), settings.falseAlarms.end(), std::greater<>());
    settings.dbFrom = m_from->value();
    settings.dbTo = m_to->value();
    settings.dbStep = m_step->value();
    settings.steps = m_steps->value();
    settings.noiseCap = std::llround(m_noiseCap->value());
    settings.linear = m_linear->isChecked();
    settings.rareFalseAlarms = importance;
    settings.law = terna::kInputLaws[std::size_t(std::max(m_law->currentIndex(), 0))];
    if (!seedLeftToClock()) {
        bool ok = false;
        // The conversion fails on overflow: 18446744073709551616 has twenty digits and gets past
        // the validator, but not past this.
        settings.seed = m_seed->text().toULongLong(&ok);
        if (!ok)
            return fail(QStringLiteral("Seme: un intero da 0 a 18446744073709551615"));
    }
    // Comes last, when the fields are filled in, since it judges the settings as a whole. The
    // reason is not empty inside this branch, so it has a first letter to raise.
    if (const std::string why = settingsError(settings); !why.empty()) {
        QString text = QString::fromStdString(why);
        text[0] = text[0].toUpper();
        return fail(text);
    }
    return settings;
}
