#pragma once

#include <exception>

class QWidget;

// Tells the user which operation failed and ends the program with a failure status, as the
// form run-time does with an error that no handler catches.
void reportRuntimeError(QWidget *parent, const std::exception &error);
