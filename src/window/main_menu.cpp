/*
 * Fills the window's menu and carries out its entries: saving a picture, help, the about box and
 * quitting. A save runs from the path asker through saveImage() to saveWindowImage(), which
 * composes the picture as bytes by the name's suffix and hands them to writeFileAtomically().
 * Failures travel back as a bool and a reason, and only saveImage() shows them, so
 * saveWindowImage() can be called without any dialog. The menu's actions hold the form by
 * reference, so the form must outlive them.
 */
#include "window/main_menu.h"

#include "window/form1.h"
#include "window/help_window.h"
#include "window/save_file.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeySequence>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QStandardPaths>
#include <QSvgGenerator>

#include <qcustomplot.h>

#include <memory>

namespace {

const QString kPngFilter = QStringLiteral("Immagine PNG (*.png)");
const QString kSvgFilter = QStringLiteral("Disegno SVG (*.svg)");

bool isSvg(const QString &path)
{
    // Only what follows the last dot counts, in either case: "a.b.SVG" is an SVG, "svg" alone is
    // not.
    return QFileInfo(path).suffix().compare(QLatin1String("svg"), Qt::CaseInsensitive) == 0;
}

bool isPng(const QString &path)
{
    return QFileInfo(path).suffix().compare(QLatin1String("png"), Qt::CaseInsensitive) == 0;
}

// The drawing is made in memory and written only when whole, so a failure cannot leave half a file.
bool drawSvg(QWidget &window, QByteArray &bytes)
{
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QSvgGenerator generator;
    generator.setOutputDevice(&buffer);
    // At 96 dots an inch, as a browser draws an SVG, the drawing's size is the window's in pixels.
    generator.setResolution(96);
    // Size and view box must be set before the painter begins, and they are equal, so one drawing
    // unit is one logical pixel of the window.
    generator.setSize(window.size());
    generator.setViewBox(QRect(QPoint(0, 0), window.size()));
    generator.setTitle(window.windowTitle());
    generator.setDescription(QStringLiteral("Simulatore dinamico della terna Si/Ni, P(FA), P(D)"));
    QPainter painter;
    if (!painter.begin(&generator))
        return false;
    window.render(&painter);
    // Read before end(), after which the painter is inactive in any case; the bytes are tested
    // after it, since the generator completes the document there.
    const bool drawn = painter.isActive();
    painter.end();
    return drawn && !bytes.isEmpty();
}

bool drawPng(QWidget &window, QByteArray &bytes)
{
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // grab() works in device pixels: at a scale factor of 2, an 800 by 600 window gives a 1600 by
    // 1200 image.
    return window.grab().toImage().save(&buffer, "PNG");
}

void saveImage(Form1 &form, const ImagePathAsker &askPath)
{
    const QString path = askPath(&form);
    if (path.isEmpty())
        return;
    QString error;
    if (!saveWindowImage(form, path, &error)) {
        // Path and reason go into one arg() call, which fills both places in a single pass;
        // chained calls would also replace a "%1" or "%2" inside the path.
        QMessageBox::warning(&form, QStringLiteral("Salva immagine della finestra"),
                             QStringLiteral("Impossibile scrivere l'immagine in «%1»: %2.\n"
                                            "Un file che c'era già resta com'era.")
                                 .arg(QDir::toNativeSeparators(path), error));
    }
}

void showHelp(Form1 &form, QPointer<HelpWindow> &help)
{
    // The QPointer turns null by itself when the help window is destroyed, so a new one is made
    // only then; otherwise the existing one is brought to the front. The form is its parent and
    // deletes it at the latest with itself.
    if (!help)
        help = new HelpWindow(&form);
    help->show();
    help->raise();
    help->activateWindow();
}

} // namespace

QString askImagePath(QWidget *parent)
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    // The system can name a pictures folder that was never created, hence the test that it exists.
    if (folder.isEmpty() || !QDir(folder).exists())
        folder = QDir::homePath();
    // Preselects PNG going in and holds the user's choice coming out.
    QString filter = kPngFilter;
    QString path = QFileDialog::getSaveFileName(parent, QStringLiteral("Salva immagine della finestra"),
                                                QDir(folder).filePath(QStringLiteral("simulatore-terna.png")),
                                                kPngFilter + QStringLiteral(";;") + kSvgFilter, &filter);
    // A recognised suffix wins over the filter: "a.png" stays as it is under the SVG filter, while
    // "run.v2" becomes "run.v2.svg".
    if (!path.isEmpty() && !isPng(path) && !isSvg(path))
        path += filter == kSvgFilter ? QStringLiteral(".svg") : QStringLiteral(".png");
    return path;
}

bool saveWindowImage(QWidget &window, const QString &path, QString *error)
{
    QByteArray bytes;
    if (!(isSvg(path) ? drawSvg(window, bytes) : drawPng(window, bytes))) {
        if (error)
            *error = QStringLiteral("l'immagine della finestra non si è potuta comporre");
        return false;
    }
    return writeFileAtomically(path, bytes, error);
}

QString aboutText(std::optional<std::uint64_t> seed)
{
    const QString seedText = seed ? QStringLiteral("%1 (corse ripetibili)").arg(*seed)
                                  : QStringLiteral("dall'orologio (ogni corsa è diversa)");
    // Starts with a tag, so the message box's automatic format detection shows it as rich text.
    return QStringLiteral("<h3>Simulatore dinamico della terna Si/Ni, P(FA), P(D)</h3>"
                          "<p>simulatore-terna, versione %1</p>"
                          "<p>Statistiche di rivelazione di un correlatore a un bit (a coincidenza di polarità) "
                          "con media esponenziale, su due fasci: 18° con segnale e rumore, 348° con solo rumore.</p>"
                          "<p>Seme in uso: %2</p>"
                          "<p>Licenza: GPL-3.0-or-later (GNU General Public License, versione 3 o successiva). "
                          "Il programma è distribuito senza alcuna garanzia.</p>"
                          "<p>Qt %3 (compilato con Qt %4), QCustomPlot %5</p>")
        .arg(QStringLiteral(TERNA_VERSION), seedText, QString::fromLatin1(qVersion()), QStringLiteral(QT_VERSION_STR),
             QStringLiteral(QCUSTOMPLOT_VERSION_STR));
}

void installMainMenu(Form1 &form, ImagePathAsker askPath)
{
    form.addMenuAction(QStringLiteral("Salva immagine della finestra…"), QKeySequence(Qt::CTRL | Qt::Key_S),
                       [&form, askPath = std::move(askPath)] { saveImage(form, askPath); });
    form.menu()->addSeparator();
    // The action's callable may be copied and its captures are const, so the pointer is held
    // through a shared_ptr: every copy sees the same help window, and showHelp() can still assign
    // to it.
    auto help = std::make_shared<QPointer<HelpWindow>>();
    form.addMenuAction(QStringLiteral("Guida"), QKeySequence(Qt::Key_F1), [&form, help] { showHelp(form, *help); });
    // The seed is read each time the box opens, not when the menu is built.
    form.addMenuAction(QStringLiteral("Informazioni"), QKeySequence(), [&form] {
        QMessageBox::about(&form, QStringLiteral("Informazioni"), aboutText(form.seed()));
    });
    form.menu()->addSeparator();
    form.addMenuAction(QStringLiteral("Esci"), QKeySequence(Qt::CTRL | Qt::Key_Q), [] { QCoreApplication::exit(0); });
}
