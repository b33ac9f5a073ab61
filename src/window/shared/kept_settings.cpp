/*
 * Keeps settings in an INI file and gives back no value, instead of a doubtful one, when a key is
 * absent, malformed or out of range, so that callers can fall back on their defaults. Apart from
 * lists, the typed setters and getters go through setText() and text(), so those values are stored
 * as plain text. One store at a time is current, made so by a ScopedKeptSettings; the geometry
 * keepers look it up at each event and do nothing when there is none.
 */
#include "window/shared/kept_settings.h"

#include "window/shared/desktop_identity.h"

#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QLocale>
#include <QPointer>
#include <QStandardPaths>
#include <QWidget>

#include <cmath>

namespace {

// Returns a reference so that the scope object and the store's destructor can replace the pointer.
// It does not own the store and is null until a scope sets it.
KeptSettings *&currentStore()
{
    static KeptSettings *store = nullptr;
    return store;
}

// Restores a window's geometry at its first show and keeps it as the user changes it.
class GeometryKeeper : public QObject {
public:
    // The window is the keeper's parent and deletes it, so nobody has to hold on to it.
    GeometryKeeper(QWidget *window, QString key) : QObject(window), m_window(window), m_key(std::move(key))
    {
        window->installEventFilter(this);
    }

protected:
    // Watches only: it returns false on every path, so the window still gets each event.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched != m_window)
            return false;
        // Looked up at each event, not kept, so the keeper follows a change of the current store.
        // A first show with no store leaves m_shown false, and a later show with one still
        // restores.
        KeptSettings *store = KeptSettings::current();
        if (!store)
            return false;
        switch (event->type()) {
        case QEvent::Show:
            // The window's own showEvent comes after this and fits what is restored to the screen.
            if (!m_shown) {
                // Set even when nothing is kept yet, since from here on moves are to be written.
                // Later shows skip the restore and leave the window where it is.
                m_shown = true;
                if (const std::optional<QByteArray> kept = store->bytes(m_key))
                    m_window->restoreGeometry(*kept);
            }
            break;
        // A size set by the window's constructor comes before the first show and must not
        // overwrite the kept place, which is why m_shown is asked as well.
        case QEvent::Move:
        case QEvent::Resize:
            // Defaults restored, nothing is written until the window moves again.
            if (m_window->isVisible() && m_shown)
                store->setBytes(m_key, m_window->saveGeometry());
            break;
        default:
            break;
        }
        return false;
    }

private:
    QWidget *m_window;
    QString m_key;
    bool m_shown = false;
};

} // namespace

// Making a store does not make it the current one; a ScopedKeptSettings does that.
KeptSettings::KeptSettings(const QString &fileName, QObject *parent)
    : QObject(parent), m_settings(std::make_unique<QSettings>(fileName, QSettings::IniFormat))
{
}

// Keeps current() from handing out a store that is gone.
KeptSettings::~KeptSettings()
{
    if (currentStore() == this)
        currentStore() = nullptr;
}

QString KeptSettings::defaultFileName()
{
    // This folder is shared by all programs, so the file takes the desktop id as its name. An
    // empty answer means that no folder could be determined.
    QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    if (folder.isEmpty())
        folder = QDir::home().filePath(QStringLiteral(".config"));
    return QDir(folder).filePath(desktopId() + QStringLiteral(".conf"));
}

KeptSettings *KeptSettings::current()
{
    return currentStore();
}

QString KeptSettings::fileName() const
{
    return m_settings->fileName();
}

// The base of number, integer, flag, numbers and bytes. An empty text is still a value here; only
// an absent key or another type gives none.
std::optional<QString> KeptSettings::text(const QString &key) const
{
    const QVariant value = m_settings->value(key);
    // A list where a text goes (an unquoted comma) is no text of the program's.
    if (!value.isValid() || value.typeId() != QMetaType::QString)
        return std::nullopt;
    return value.toString();
}

std::optional<double> KeptSettings::number(const QString &key, double minimum, double maximum) const
{
    const std::optional<QString> value = text(key);
    if (!value)
        return std::nullopt;
    bool ok = false;
    // The C locale reads "0.5" alike whatever the desktop's language, and matches what setNumber
    // writes.
    const double number = QLocale::c().toDouble(value->trimmed(), &ok);
    // The bounds themselves are accepted, and a value outside them is refused, not clamped: with 0
    // to 1, "1.2" gives nothing, not 1. The finite test is needed because a NaN compares false
    // with both bounds and would pass.
    if (!ok || !std::isfinite(number) || number < minimum || number > maximum)
        return std::nullopt;
    return number;
}

std::optional<qint64> KeptSettings::integer(const QString &key, qint64 minimum, qint64 maximum) const
{
    const std::optional<QString> value = text(key);
    if (!value)
        return std::nullopt;
    bool ok = false;
    // A fraction such as "12.5" or a number too large for 64 bits clears ok and is refused.
    const qint64 number = value->trimmed().toLongLong(&ok);
    if (!ok || number < minimum || number > maximum)
        return std::nullopt;
    return number;
}

// Takes just the two words setFlag writes, in lower case; "True", "1" or an absent key give no
// value.
std::optional<bool> KeptSettings::flag(const QString &key) const
{
    const std::optional<QString> value = text(key);
    if (value == QStringLiteral("true"))
        return true;
    if (value == QStringLiteral("false"))
        return false;
    return std::nullopt;
}

// One bad word refuses the whole list: "1 2 x" gives nothing, not 1 and 2, so positions in the
// list never shift. An empty text gives an empty list.
std::optional<QList<double>> KeptSettings::numbers(const QString &key, double minimum, double maximum) const
{
    const std::optional<QString> value = text(key);
    if (!value)
        return std::nullopt;
    QList<double> numbers;
    for (const QString &word : value->split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        bool ok = false;
        const double number = QLocale::c().toDouble(word, &ok);
        if (!ok || !std::isfinite(number) || number < minimum || number > maximum)
            return std::nullopt;
        numbers << number;
    }
    return numbers;
}

// Reads the raw value instead of using text(), which refuses the list type that two or more
// entries come back as.
std::optional<QStringList> KeptSettings::list(const QString &key) const
{
    const QVariant value = m_settings->value(key);
    if (!value.isValid())
        return std::nullopt;
    // QSettings gives a list of one as a text.
    if (value.typeId() == QMetaType::QString)
        return value.toString().isEmpty() ? QStringList() : QStringList{value.toString()};
    if (value.typeId() != QMetaType::QStringList)
        return std::nullopt;
    return value.toStringList();
}

std::optional<QByteArray> KeptSettings::bytes(const QString &key) const
{
    const std::optional<QString> value = text(key);
    if (!value)
        return std::nullopt;
    // Decoding is strict, so a damaged text is refused instead of giving part of the bytes. A
    // character outside Latin-1 becomes a question mark, which is no Base64 and is refused too.
    QByteArray::FromBase64Result decoded =
        QByteArray::fromBase64Encoding(value->toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    // An empty text decodes without error to no bytes, so it has to be refused separately.
    if (!decoded || value->isEmpty())
        return std::nullopt;
    return std::move(decoded.decoded);
}

void KeptSettings::setText(const QString &key, const QString &value)
{
    m_settings->setValue(key, value);
}

// Writes the shortest digits that read back as the same double: 0.1 is stored as "0.1".
void KeptSettings::setNumber(const QString &key, double value)
{
    setText(key, QString::number(value, 'g', QLocale::FloatingPointShortest));
}

void KeptSettings::setInteger(const QString &key, qint64 value)
{
    setText(key, QString::number(value));
}

void KeptSettings::setFlag(const QString &key, bool value)
{
    setText(key, value ? QStringLiteral("true") : QStringLiteral("false"));
}

// Joined with spaces, where numbers() splits. An unquoted comma in an INI file would make the
// value a list, which text() refuses.
void KeptSettings::setNumbers(const QString &key, const QList<double> &value)
{
    QStringList words;
    for (const double number : value)
        words << QString::number(number, 'g', QLocale::FloatingPointShortest);
    setText(key, words.join(QLatin1Char(' ')));
}

void KeptSettings::setList(const QString &key, const QStringList &value)
{
    m_settings->setValue(key, value);
}

// Base64 makes the bytes a plain text; stored as a QByteArray they would come back as a type that
// text() refuses.
void KeptSettings::setBytes(const QString &key, const QByteArray &value)
{
    setText(key, QString::fromLatin1(value.toBase64()));
}

void KeptSettings::remove(const QString &key)
{
    m_settings->remove(key);
}

bool KeptSettings::contains(const QString &key) const
{
    return m_settings->contains(key);
}

QStringList KeptSettings::keys() const
{
    return m_settings->allKeys();
}

// The emptied store is written out before the signal, so a listener that reads a setting finds
// none and takes its default.
void KeptSettings::restoreDefaults()
{
    m_settings->clear();
    m_settings->sync();
    emit restored();
}

void KeptSettings::sync()
{
    m_settings->sync();
}

// Remembers the store that was current so that scopes can nest; they must end in the reverse order
// of their making. The store is not owned and has to outlive the scope.
ScopedKeptSettings::ScopedKeptSettings(KeptSettings *settings) : m_previous(currentStore())
{
    currentStore() = settings;
}

ScopedKeptSettings::~ScopedKeptSettings()
{
    currentStore() = m_previous;
}

std::optional<double> keptScale(const KeptSettings &settings, double minimum, double maximum)
{
    return settings.number(kept_keys::kScale, minimum, maximum);
}

void keepScale(KeptSettings &settings, double scale)
{
    settings.setNumber(kept_keys::kScale, scale);
}

// Filters at reading, since the file can be edited by hand: "/a", "b", "/a" gives just "/a". The
// order is kept, and entries beyond the limit are dropped from the end.
QStringList recentCampaigns(const KeptSettings &settings)
{
    QStringList files;
    for (const QString &file : settings.list(kept_keys::kRecentCampaigns).value_or(QStringList())) {
        // Only absolute names, each once: anything else is no list the program wrote.
        if (QDir::isAbsolutePath(file) && !files.contains(file) && files.size() < kMostRecentCampaigns)
            files << file;
    }
    return files;
}

void addRecentCampaign(KeptSettings &settings, const QString &path)
{
    QStringList files = recentCampaigns(settings);
    // A relative name is resolved against the current folder now, as that may differ at the next
    // start. Cleaning makes "/x/../a" and "/a" one entry.
    const QString absolute = QDir::cleanPath(QDir::current().absoluteFilePath(path));
    // Taken out before it is put in front, so a file already listed moves up instead of standing
    // twice: adding C to A, B, C gives C, A, B.
    files.removeAll(absolute);
    files.prepend(absolute);
    while (files.size() > kMostRecentCampaigns)
        files.removeLast();
    settings.setList(kept_keys::kRecentCampaigns, files);
}

// The path is compared as it stands, without being made absolute or cleaned, so pass it as
// recentCampaigns gives it.
void removeRecentCampaign(KeptSettings &settings, const QString &path)
{
    QStringList files = recentCampaigns(settings);
    files.removeAll(path);
    settings.setList(kept_keys::kRecentCampaigns, files);
}

// Call it before the window's first show: the keeper restores at the first show it sees, and
// writes no move before that.
void keepGeometry(QWidget *window, const QString &key)
{
    new GeometryKeeper(window, key);
}
