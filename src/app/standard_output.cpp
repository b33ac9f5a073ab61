#include "app/standard_output.h"

#include "app/options.h"
#include "core/files/error_reason.h"

#include <cerrno>
#include <csignal>
#include <cstdio>

void ignoreClosedPipes()
{
    std::signal(SIGPIPE, SIG_IGN);
}

QString standardOutputFailure(int error)
{
    return kProgram + QStringLiteral(": impossibile scrivere sullo standard output: ")
           + QString::fromStdString(terna::files::errorReason(error)) + QLatin1Char('\n');
}

bool writeStandardOutput(const QByteArray &bytes)
{
    ignoreClosedPipes();
    errno = 0;
    if (std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), stdout) == std::size_t(bytes.size())
        && std::fflush(stdout) == 0)
        return true;
    // The C library leaves the write's own error in errno; a short write without one is the
    // device's.
    const int error = errno != 0 ? errno : EIO;
    std::fputs(standardOutputFailure(error).toUtf8().constData(), stderr);
    return false;
}
