#include "window/shared/translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace {

// What Qt's Italian catalogue lacks and the file dialog shows: the type of each entry in its
// list ("Folder"). Consulted after the catalogue, for what it does not hold.
class MissingQtTexts : public QTranslator {
public:
    using QTranslator::QTranslator;

    bool isEmpty() const override { return false; }

    QString translate(const char *context, const char *source, const char *disambiguation, int n) const override
    {
        Q_UNUSED(disambiguation)
        Q_UNUSED(n)
        static const struct {
            const char *context;
            const char *source;
            const char *italian;
        } texts[] = {
            {"QAbstractFileIconProvider", "Folder", "Cartella"},
            {"QAbstractFileIconProvider", "File Folder", "Cartella"},
            {"QAbstractFileIconProvider", "Drive", "Unit\u00E0"},
            {"QAbstractFileIconProvider", "File", "File"},
            {"QAbstractFileIconProvider", "%1 File", "File %1"},
            {"QAbstractFileIconProvider", "Shortcut", "Collegamento"},
        };
        for (const auto &text : texts) {
            if (qstrcmp(context, text.context) == 0 && qstrcmp(source, text.source) == 0)
                return QString::fromUtf8(text.italian);
        }
        return {};
    }
};

} // namespace

QTranslator *loadQtTranslations(QCoreApplication &app)
{
    // Installed first, so consulted after the catalogue, which has the texts it holds right.
    QCoreApplication::installTranslator(new MissingQtTexts(&app));
    auto *translator = new QTranslator(&app);
    if (!translator->load(QStringLiteral("qtbase_it"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))
        || !QCoreApplication::installTranslator(translator)) {
        delete translator;
        return nullptr;
    }
    return translator;
}
