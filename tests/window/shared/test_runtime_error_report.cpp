/*
 * Checks that an error reported inside a running event loop shows a message naming the failed
 * operation and ends exec() with EXIT_FAILURE.
 */
#include "core/runtime/runtime_error.h"
#include "support/message_box_closer.h"
#include "window/shared/runtime_error_report.h"

#include <QApplication>
#include <QTimer>

#include <gtest/gtest.h>

using namespace terna;

namespace {

TEST(RuntimeErrorReport, ShowsTheFailedOperationAndEndsWithAFailureStatus)
{
    const MessageBoxCloser closer;
    // The zero timer fires only once exec() is processing events.
    QTimer::singleShot(0, [] { reportRuntimeError(nullptr, RuntimeError("set point", "set point failed")); });
    EXPECT_EQ(QApplication::exec(), EXIT_FAILURE);
    EXPECT_TRUE(closer.shown().contains("set point")) << closer.shown().toStdString();
}

} // namespace
