#pragma once

#include "window/export/file_export.h"

#include <QString>

#include <cstdint>
#include <optional>

class Form1;
class QWidget;

// The window as shown, as a PNG image or an SVG drawing, for the export.
QList<ExportFormat> windowImageFormats(QWidget &window);

// What the About box says: name, version, licence, the seed in use, the versions of Qt.
QString aboutText(std::optional<std::uint64_t> seed);

// Adds to the window's menu, each with its window-wide shortcut: "Salva immagine della
// finestra…" (Ctrl+S, through the export), "Guida" (F1), "Informazioni", "Ripristina
// impostazioni predefinite…" (what KeptSettings keeps, forgotten once the user agrees) and
// "Esci" (Ctrl+Q, exit status 0, after the question when a campaign runs).
void installMainMenu(Form1 &form);
