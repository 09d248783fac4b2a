#include <gtest/gtest.h>

#include <QCoreApplication>

int main(int argc, char** argv)
{
    // A fixed zone that is not UTC and has summer time, so that local wall time and UTC
    // differ in the tests of modification times. Set before any date is computed.
    qputenv("TZ", "Europe/Warsaw");
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
