/*
 * Fills the window's menu and carries out what its entries ask for. installMainMenu gives
 * Form1::addMenuAction a closure for each entry, and an entry's dialog, image list or about text
 * is built when it is triggered, so it shows the state of that moment. The closures hold the form
 * by reference and must not outlive it. The about text spells out the shortcuts by hand, so a key
 * changed in installMainMenu has to be changed there too.
 */
#include "window/main/main_menu.h"

#include "window/main/campaign_guard.h"
#include "window/main/form1.h"
#include "window/shared/help_window.h"
#include "window/shared/kept_settings.h"

#include <QCoreApplication>
#include <QKeySequence>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QPointer>

#include <qcustomplot.h>

#include <memory>

namespace {

const QString kSaveTitle = QStringLiteral("Salva immagine della finestra");

void showHelp(Form1 &form, QPointer<HelpWindow> &help)
{
    // A QPointer turns null when its window is destroyed, so the next call makes a new window
    // instead of using a dead one; until then the same window is shown again.
    if (!help)
        help = new HelpWindow(&form);
    help->show();
    // show() does nothing for a window that is already visible, so it is also brought to the front
    // and given the focus.
    help->raise();
    help->activateWindow();
}

// Everything kept from one start to the next forgotten, once the user agrees: the windows show
// their defaults again, the dialogs open in the first folder, the scale is the screen's at the
// next start.
void restoreDefaultSettings(QWidget *parent)
{
    QMessageBox box(QMessageBox::Question, QStringLiteral("Ripristina impostazioni predefinite"),
                    QStringLiteral("Ripristinare le impostazioni predefinite?"), QMessageBox::NoButton, parent);
    box.setObjectName(QStringLiteral("RipristinaImpostazioni"));
    box.setInformativeText(QStringLiteral(
        "La campagna torna ai valori iniziali; il programma dimentica dove erano le finestre, la cartella dei "
        "file, le campagne recenti e la scala data con --scala."));
    QPushButton *restore = box.addButton(QStringLiteral("&Ripristina"), QMessageBox::AcceptRole);
    QPushButton *cancel = box.addButton(QStringLiteral("&Annulla"), QMessageBox::RejectRole);
    // Both Enter and Escape lead to the cancel button, so settings are forgotten only by a
    // deliberate choice.
    box.setDefaultButton(cancel);
    box.setEscapeButton(cancel);
    box.exec();
    // With buttons of its own the box is judged by the button clicked, not by the value exec()
    // returns.
    if (box.clickedButton() != restore)
        return;
    if (KeptSettings *kept = KeptSettings::current())
        kept->restoreDefaults();
    // The export folder is reset apart from the kept settings, and so also when there is no
    // current KeptSettings.
    setExportFolder(QString());
}

} // namespace

// The formats keep a reference to the window and paint it only when an export calls them, so the
// list must be used while the window lives. The SVG size and title, however, are fixed here.
QList<ExportFormat> windowImageFormats(QWidget &window)
{
    const auto paint = [&window](QPaintDevice &device) {
        QPainter painter;
        if (!painter.begin(&device))
            return false;
        window.render(&painter);
        const bool drawn = painter.isActive();
        // end() comes first so that it runs even when the drawing failed; the other order would
        // skip it and lose its result.
        return painter.end() && drawn;
    };
    return {ExportFormat::png(QStringLiteral("Immagine PNG (*.png)"), [&window] { return window.grab().toImage(); }),
            ExportFormat::svg(QStringLiteral("Disegno SVG (*.svg)"), window.size(), window.windowTitle(),
                              QStringLiteral("Simulatore dinamico della terna Si/Ni, P(FA), P(D)"), paint)};
}

QString aboutText(std::optional<std::uint64_t> seed)
{
    const QString seedText = seed ? QStringLiteral("%1 (corse ripetibili)").arg(*seed)
                                  : QStringLiteral("dall'orologio (ogni corsa è diversa)");
    // The places %1 to %5 take, in order, the program's version, the seed text, the Qt running
    // now, the Qt compiled against and QCustomPlot. One arg() call fills them in a single pass, so
    // a percent sign inside an inserted text is not taken for a place.
    return QStringLiteral("<h3>Simulatore dinamico della terna Si/Ni, P(FA), P(D)</h3>"
                          "<p>simulatore-terna, versione %1</p>"
                          "<p>Statistiche di rivelazione di un correlatore a un bit (a coincidenza di polarità) "
                          "con media esponenziale, su due fasci: 18° con segnale e rumore, 348° con solo rumore.</p>"
                          "<p>Seme in uso: %2</p>"
                          "<p>Tutti i comandi sono nel menu della finestra, che si apre con un clic destro sulla "
                          "finestra fuori dai controlli, con il tasto Menu o con Maiusc+F10: F1 apre la guida, "
                          "F2 la finestra «Distribuzioni e curva ROC», F3 la finestra «Curve di rivelazione», Ctrl+S salva l'immagine della "
                          "finestra, Ctrl+Q chiude il programma. I tasti valgono anche dalla seconda e dalla terza finestra.</p>"
                          "<p>Licenza: GPL-3.0-or-later (GNU General Public License, versione 3 o successiva). "
                          "Il programma è distribuito senza alcuna garanzia.</p>"
                          "<p>Qt %3 (compilato con Qt %4), QCustomPlot %5</p>")
        .arg(QStringLiteral(TERNA_VERSION), seedText, QString::fromLatin1(qVersion()), QStringLiteral(QT_VERSION_STR),
             QStringLiteral(QCUSTOMPLOT_VERSION_STR));
}

void installMainMenu(Form1 &form)
{
    form.addMenuAction(QStringLiteral("Salva immagine della finestra…"), QKeySequence(Qt::CTRL | Qt::Key_S),
                       [&form] {
        exportFile(&form, {kSaveTitle, QStringLiteral("simulatore-terna"), windowImageFormats(form)});
    });
    form.menu()->addSeparator();
    // The pointer is shared because the closure is stored, and may be copied, after this function
    // returns: its copies must all see the one help window.
    auto help = std::make_shared<QPointer<HelpWindow>>();
    form.addMenuAction(QStringLiteral("Guida"), QKeySequence(Qt::Key_F1), [&form, help] { showHelp(form, *help); });
    form.addMenuAction(QStringLiteral("Informazioni"), QKeySequence(), [&form] {
        QMessageBox::about(&form, QStringLiteral("Informazioni"), aboutText(form.seed()));
    });
    form.addMenuAction(QStringLiteral("Ripristina impostazioni predefinite\u2026"), QKeySequence(),
                       [&form] { restoreDefaultSettings(&form); });
    form.menu()->addSeparator();
    // A running campaign is not lost without a question.
    form.addMenuAction(QStringLiteral("Esci"), QKeySequence(Qt::CTRL | Qt::Key_Q), [&form] {
        if (mayEndCampaigns(form))
            QCoreApplication::exit(0);
    });
}
