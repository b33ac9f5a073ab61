#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QSettings>
#include <QString>
#include <QStringList>

#include <array>
#include <memory>
#include <optional>

class QWidget;

// What the program keeps from one start to the next, in one INI file of the user's
// configuration folder named after the application's id: $XDG_CONFIG_HOME, or ~/.config, then
// io.github.simulatore_terna.SimulatoreTerna.conf. Kept: the second and third windows' places and
// sizes, the campaign's controls, the folder of the file dialogs, the campaigns opened lately and
// the factor of --scala. The main window keeps nothing: it starts as its layout says.
//
// Every value is read back through a reader of its kind, which gives nothing for a value that is
// missing or does not read as one (a word where a number goes, a number out of its range, a
// place that is no window geometry): the caller keeps its default, so no damage to the file can
// stop the program or show half a setting.
class KeptSettings : public QObject {
    Q_OBJECT

public:
    // The file of a store: the user's (defaultFileName()) or, for a test, one of its own.
    explicit KeptSettings(const QString &fileName, QObject *parent = nullptr);
    ~KeptSettings() override;

    // $XDG_CONFIG_HOME/<application id>.conf, ~/.config when the variable is not set. Needs no
    // application object: the scale is read before one exists.
    static QString defaultFileName();

    // The store the windows read and write: none until one is installed (so a test's windows
    // keep nothing unless it gives them a store of its own, and --curve reads nothing).
    static KeptSettings *current();

    QString fileName() const;

    // The readers: nothing when the key is missing or its value does not read as asked.
    std::optional<QString> text(const QString &key) const;
    // A decimal number in the C locale's form, within [minimum, maximum].
    std::optional<double> number(const QString &key, double minimum, double maximum) const;
    std::optional<qint64> integer(const QString &key, qint64 minimum, qint64 maximum) const;
    std::optional<bool> flag(const QString &key) const; // "true" or "false"
    // Numbers as number() reads them, between blanks; none is an empty list.
    std::optional<QList<double>> numbers(const QString &key, double minimum, double maximum) const;
    // A list of texts as QSettings writes one (the campaigns' file names).
    std::optional<QStringList> list(const QString &key) const;
    std::optional<QByteArray> bytes(const QString &key) const; // kept as base64 text

    // The writers, each the reader's inverse.
    void setText(const QString &key, const QString &value);
    void setNumber(const QString &key, double value);
    void setInteger(const QString &key, qint64 value);
    void setFlag(const QString &key, bool value);
    void setNumbers(const QString &key, const QList<double> &value);
    void setList(const QString &key, const QStringList &value);
    void setBytes(const QString &key, const QByteArray &value);
    void remove(const QString &key);
    bool contains(const QString &key) const;
    // Every key in the file, as the readers name them.
    QStringList keys() const;

    // "Ripristina impostazioni predefinite": every key goes and restored() tells the windows,
    // which show their defaults again.
    void restoreDefaults();
    // Writes what is held to the file now (Qt writes it soon after each change anyway).
    void sync();

signals:
    void restored();

private:
    std::unique_ptr<QSettings> m_settings;
};

// Makes a store the current one for as long as it lives, and the one before current again after.
class ScopedKeptSettings {
public:
    explicit ScopedKeptSettings(KeptSettings *settings);
    ~ScopedKeptSettings();
    ScopedKeptSettings(const ScopedKeptSettings &) = delete;
    ScopedKeptSettings &operator=(const ScopedKeptSettings &) = delete;

private:
    KeptSettings *m_previous;
};

// The keys of the file, each written and read in one place only. Their names are Italian, as
// the program's other files' columns are: a user may read them.
namespace kept_keys {
// The factor of --scala, when it was given; the main window's layout is kept as it is, at this scale.
inline const QString kScale = QStringLiteral("avvio/scala");
// The place and size of the second and the third window.
inline const QString kRocWindow = QStringLiteral("finestre/distribuzioni");
inline const QString kCurvesWindow = QStringLiteral("finestre/curve");
// The folder every file dialog opens in.
inline const QString kFolder = QStringLiteral("file/cartella");
// The campaigns saved or opened lately, the newest first.
inline const QString kRecentCampaigns = QStringLiteral("file/campagne_recenti");
// The controls of the third window's "Campagna".
inline const QString kLengths = QStringLiteral("campagna/beta");
inline const QString kFalseAlarms = QStringLiteral("campagna/pfa");
inline const QString kOtherFalseAlarm = QStringLiteral("campagna/pfa_altra");
inline const QString kDbFrom = QStringLiteral("campagna/sini_da");
inline const QString kDbTo = QStringLiteral("campagna/sini_a");
inline const QString kDbStep = QStringLiteral("campagna/sini_passo");
inline const QString kSteps = QStringLiteral("campagna/passi_per_punto");
inline const QString kNoiseCap = QStringLiteral("campagna/passi_rumore_max");
inline const QString kSeed = QStringLiteral("campagna/seme");
inline const QString kLinear = QStringLiteral("campagna/lineare");
inline const QString kImportance = QStringLiteral("campagna/importanza");
// The input law: "uniformi" or "gaussiani".
inline const QString kInputLaw = QStringLiteral("campagna/ingressi");
// The third window's scale of P(D): "lineare" or "probabilita".
inline const QString kDetectionScale = QStringLiteral("grafico/scala_pd");

// Every key the program writes, for the documentation's check and the tests.
inline const std::array kAll{kScale,  kRocWindow, kCurvesWindow, kFolder, kRecentCampaigns, kLengths, kFalseAlarms,
                             kOtherFalseAlarm, kDbFrom, kDbTo, kDbStep, kSteps, kNoiseCap, kSeed, kLinear,
                             kImportance, kInputLaw, kDetectionScale};
} // namespace kept_keys

// The scale kept from the last start that gave one, within the range the command line takes;
// nothing when none is kept or it is damaged.
std::optional<double> keptScale(const KeptSettings &settings, double minimum, double maximum);
void keepScale(KeptSettings &settings, double scale);

// The campaigns opened or saved lately, the newest first, at most kRecentCampaigns of them.
inline constexpr int kMostRecentCampaigns = 8;
QStringList recentCampaigns(const KeptSettings &settings);
// Puts a file first in the list (once, the oldest dropped past the most kept).
void addRecentCampaign(KeptSettings &settings, const QString &path);
void removeRecentCampaign(KeptSettings &settings, const QString &path);

// Keeps a top-level window's place and size under a key of the current store: restored at its
// first show (before the window's own fitting to the screen, which then keeps it within the
// screen it is on), written each time the user moves or resizes it. After the defaults are
// restored the window stays where it is, and its place is kept again only once it is moved.
void keepGeometry(QWidget *window, const QString &key);
