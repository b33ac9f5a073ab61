#include <QApplication>

#include <gtest/gtest.h>

// Window tests run on real widgets; the test's environment picks Qt's offscreen platform. Listing
// the tests needs no application, so CTest can discover them without a display.
int main(int argc, char *argv[])
{
    testing::InitGoogleTest(&argc, argv);
    if (testing::GTEST_FLAG(list_tests))
        return RUN_ALL_TESTS();
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
