/*
 * Runs the arithmetic, model and combined self tests in one process; each must return 0 and write
 * nothing to standard output.
 */
#include <gtest/gtest.h>

#include "module/self_test.hpp"

TEST(SelfTest, PassesAndPrintsNothing)
{
    testing::internal::CaptureStdout();
    const int arithmetic = arithmetic_self_test();
    const int model = model_self_test();
    const int all = cpp_tests();
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(arithmetic, 0);
    EXPECT_EQ(model, 0);
    EXPECT_EQ(all, 0);
    EXPECT_EQ(printed, "");
}
