#pragma once

class QCoreApplication;
class QTranslator;

// Loads Qt's own Italian texts (a line edit's context menu, message-box buttons, file dialogs),
// whatever the user's locale, since every caption of the window is Italian. Numbers keep the
// user's locale. Returns the installed translator, owned by the application, or nullptr when
// Qt's Italian catalogue is not installed.
QTranslator *loadQtTranslations(QCoreApplication &app);
