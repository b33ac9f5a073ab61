/*
 * Raises the error report inside a running event loop while a timer reads and accepts the modal
 * box it shows, then checks the text kept and the status the loop ended with.
 */
#include "runtime_error_report.h"
#include "sim/runtime_error.h"

#include <QApplication>
#include <QMessageBox>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

TEST(RuntimeErrorReport, ShowsTheFailedOperationAndEndsWithAFailureStatus)
{
    QString shown;
    QTimer closer;
    closer.setInterval(10);
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            shown = box->text();
            box->accept();
        }
    });
    closer.start();
    // Queued, so that the report runs once exec() has started: Qt ignores a request to leave a
    // loop that is not yet running.
    QTimer::singleShot(0, [] { reportRuntimeError(nullptr, RuntimeError("set point", "set point failed")); });
    EXPECT_EQ(QApplication::exec(), EXIT_FAILURE);
    EXPECT_TRUE(shown.contains("set point")) << shown.toStdString();
}

} // namespace
