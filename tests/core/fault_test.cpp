/*
 * Checks that norvel::ContainFault passes a callable's result through, and that on an exception it
 * returns the given fallback and writes a report to stderr. Each test captures stderr first and
 * fetches the text after the calls, which also ends the capture.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "instance/fault.h"

namespace {

TEST(ContainFault, ReportsOnceAndAnswersTheTabledValue) {
  testing::internal::CaptureStderr();
  const int answer = norvel::ContainFault("CoreSomething", 7, []() -> int { throw norvel::Fault("boom"); });
  const std::string report = testing::internal::GetCapturedStderr();
  EXPECT_EQ(answer, 7);
  EXPECT_EQ(report.rfind("norvel: panic in CoreSomething: boom\n", 0), 0u) << report;
  EXPECT_EQ(report.back(), '\n');
  EXPECT_GT(report.size(), std::string("norvel: panic in CoreSomething: boom\n\n").size()) << "stack trace missing";
  // Searching from position 1 skips the heading at position 0, so any hit would be a second
  // report.
  EXPECT_EQ(report.find("norvel: panic", 1), std::string::npos) << "one report per fault";
}

TEST(ContainFault, AnyExceptionIsStopped) {
  testing::internal::CaptureStderr();
  EXPECT_EQ(norvel::ContainFault("A", 1, []() -> int { throw std::out_of_range("index 9"); }), 1);
  // An int carries no message, hence the fixed text "unknown fault" expected below.
  EXPECT_EQ(norvel::ContainFault("B", 2, []() -> int { throw 42; }), 2);
  bool ran = false;
  // This form takes no fallback, as the callable returns nothing.
  norvel::ContainFault("C", [&] {
    ran = true;
    throw std::bad_alloc();
  });
  const std::string report = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(ran);
  EXPECT_NE(report.find("norvel: panic in A: index 9\n"), std::string::npos) << report;
  EXPECT_NE(report.find("norvel: panic in B: unknown fault\n"), std::string::npos) << report;
  EXPECT_NE(report.find("norvel: panic in C: std::bad_alloc\n"), std::string::npos) << report;
}

TEST(ContainFault, NoFaultNoReport) {
  testing::internal::CaptureStderr();
  EXPECT_EQ(norvel::ContainFault("D", 0, [] { return 5; }), 5);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

}  // namespace
