#pragma once

#include <QString>

#include <cstdint>
#include <functional>
#include <optional>

class Form1;
class QWidget;

// Asks the user where to save the window's picture; an empty name means the user cancelled.
using ImagePathAsker = std::function<QString(QWidget *parent)>;

// The standard save dialog, PNG or SVG; a name without either suffix gets the chosen filter's.
QString askImagePath(QWidget *parent);

// The window as shown: an SVG drawing for a name ending in .svg, otherwise a PNG image. The
// picture is made whole in memory and then replaces the file at once, so a failed write leaves a
// file already there as it was; false then, with the reason in *error when it is given.
bool saveWindowImage(QWidget &window, const QString &path, QString *error = nullptr);

// What the About box says: name, version, licence, the seed in use, the versions of Qt.
QString aboutText(std::optional<std::uint64_t> seed);

// Adds to the window's menu, each with its window-wide shortcut: "Salva immagine della
// finestra…" (Ctrl+S), "Guida" (F1), "Informazioni" and "Esci" (Ctrl+Q, exit status 0).
void installMainMenu(Form1 &form, ImagePathAsker askPath = askImagePath);
