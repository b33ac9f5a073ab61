/*
 * Checks what loading the Italian Qt catalogue changes and what it leaves alone: standard menu,
 * message box and file dialog texts turn Italian, while the default locale stays as it was. The
 * translator acts on the whole application, so each test removes and deletes the one it loaded
 * before it ends.
 */
#include "support/window_fixture.h"
#include "window/shared/translations.h"

#include <QAction>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTranslator>

using namespace terna;

namespace {

// Qt's texts and the program's numbers as the shown main window gives them.
using Translations = MainWindow;

// Reduces each entry to its bare caption, so that a text such as "&Paste\tCtrl+V" compares as
// "Paste"; separators are skipped.
QStringList actionTexts(QMenu &menu)
{
    QStringList texts;
    for (const QAction *action : menu.actions()) {
        if (!action->isSeparator())
            texts << action->text().remove(QLatin1Char('&')).section(QLatin1Char('\t'), 0, 0);
    }
    return texts;
}

// Qt's own texts in Italian once the translator is in, whatever the locale; without it, English.
TEST_F(Translations, QtsOwnTextsAreItalianWithTheTranslationsLoaded)
{
    QLineEdit *beta = control<QComboBox>("Combo1")->lineEdit();
    // Builds a new menu on each call, because the texts are translated as the menu is created; the
    // caller owns the menu, hence the unique_ptr.
    const auto standardMenu = [beta] { return std::unique_ptr<QMenu>(beta->createStandardContextMenu()); };
    EXPECT_TRUE(actionTexts(*standardMenu()).contains(QStringLiteral("Paste"))) << "English before";

    QTranslator *translator = loadQtTranslations(*qApp);
    ASSERT_NE(translator, nullptr) << "qtbase_it.qm from qt6-translations-l10n";
    const QStringList texts = actionTexts(*standardMenu());
    for (const char *italian : {"Annulla", "Rifai", "Taglia", "Copia", "Incolla", "Elimina", "Seleziona tutto"})
        EXPECT_TRUE(texts.contains(QString::fromLatin1(italian))) << italian << " in " << qPrintable(texts.join(", "));

    QMessageBox box;
    box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel | QMessageBox::Yes);
    EXPECT_EQ(box.button(QMessageBox::Cancel)->text().remove(QLatin1Char('&')), "Annulla");
    EXPECT_EQ(box.button(QMessageBox::Yes)->text().remove(QLatin1Char('&')), QString::fromUtf8("Sì"));

    // Left installed, the translator would break the "English before" check of a later run in the
    // same process.
    QCoreApplication::removeTranslator(translator);
    delete translator;
}

// The file dialog's list gives each folder's type, a text Qt's catalogue lacks.
TEST_F(Translations, TheFileDialogsFolderTypeIsItalian)
{
    QTranslator *translator = loadQtTranslations(*qApp);
    ASSERT_NE(translator, nullptr);
    EXPECT_EQ(QFileIconProvider().type(QFileInfo(QDir::tempPath())), QStringLiteral("Cartella"));
    EXPECT_EQ(QCoreApplication::translate("QFileDialog", "New Folder"), QStringLiteral("Nuova cartella"))
        << "the catalogue's own texts are still its own";
    QCoreApplication::removeTranslator(translator);
    delete translator;
}

TEST_F(Translations, NumbersKeepTheUsersDecimalSeparatorWithTheTranslationsLoaded)
{
    // A default-constructed QLocale copies the current default, so comparing one from before the
    // load with one from after reveals a call to QLocale::setDefault().
    const QLocale before;
    QTranslator *translator = loadQtTranslations(*qApp);
    ASSERT_NE(translator, nullptr);
    EXPECT_EQ(QLocale(), before) << "the translations change no locale";
    QCoreApplication::removeTranslator(translator);
    delete translator;
}

} // namespace
