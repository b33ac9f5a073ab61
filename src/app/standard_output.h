#pragma once

#include <QByteArray>
#include <QString>

// Standard output for the command line: the help, the version and --curve's "-".
//
// A reader that has gone (a pipe into `head` or `true`) would end the program with SIGPIPE, no
// word said and status 141; with the signal ignored the write fails with EPIPE instead, and the
// failure is told in one line and status 1 like any other.
void ignoreClosedPipes();

// The one line on standard error when standard output cannot be written, with the reason in
// Italian; it ends with a newline.
QString standardOutputFailure(int error);

// Writes the bytes whole and flushes them, closed pipes ignored; false after the one line on
// standard error saying why not.
bool writeStandardOutput(const QByteArray &bytes);
