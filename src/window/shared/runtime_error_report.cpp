/*
 * Shows an error in a modal box, then asks the event loop to end with a failure status.
 */
#include "window/shared/runtime_error_report.h"

#include "core/runtime/runtime_error.h"

#include <QCoreApplication>
#include <QMessageBox>

#include <cstdlib>

using namespace terna;

void reportRuntimeError(QWidget *parent, const std::exception &error)
{
    // Only a RuntimeError carries the name of its operation; another exception is shown as
    // "sconosciuta".
    const auto *runtimeError = dynamic_cast<const RuntimeError *>(&error);
    const QString operation = runtimeError ? QString::fromStdString(runtimeError->operation())
                                           : QStringLiteral("sconosciuta");
    QMessageBox::critical(parent, QStringLiteral("Errore di run-time"),
                          QStringLiteral("Operazione non riuscita: %1\n\n%2\n\nIl programma verrà chiuso.")
                              .arg(operation, QString::fromLocal8Bit(error.what())));
    // This returns to the caller: the program ends once control is back in the event loop.
    QCoreApplication::exit(EXIT_FAILURE);
}
