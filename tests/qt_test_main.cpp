#include <QApplication>

#include <gtest/gtest.h>

// Window tests run on real widgets; the test's environment picks Qt's offscreen platform.
int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
