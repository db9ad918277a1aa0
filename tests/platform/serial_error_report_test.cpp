/*
 * Feeds SerialErrorReport scripted steps and checks the error bits that come back from each. A
 * case starts a fresh report, then passes a mark and the counters' totals per step, so a result
 * depends on the steps before it. Frame and parity errors come out with a character_error mark,
 * overruns from counter growth alone.
 */
#include "platform/serial_error_report.h"

#include <gtest/gtest.h>

#include <ostream>
#include <vector>

#include "platform/serial_device.h"

namespace {

using Mark = SerialMarkDecoder::Mark;

struct ReportStep {
  Mark mark;
  SerialErrorCounters now;  // frame, parity, overrun, buffer overrun
  std::uint32_t bits;
};

struct ReportCase {
  const char* name;
  bool parity_checked;
  std::vector<ReportStep> steps;  // counting starts from all counters at 1
};

// Without this googletest would print a case as raw bytes.
void PrintTo(const ReportCase& c, std::ostream* out) { *out << c.name; }

class SerialErrorReportTest : public testing::TestWithParam<ReportCase> {};

TEST_P(SerialErrorReportTest, EachErrorIsReportedOnce) {
  SerialErrorReport report;
  // With a start at 1, a report that ignored these values and counted from zero would show
  // overruns in the very first step.
  report.Start({1, 1, 1, 1});
  int step = 0;
  for (const ReportStep& s : GetParam().steps) {
    EXPECT_EQ(report.Next(s.mark, s.now, GetParam().parity_checked), s.bits) << "step " << step;
    ++step;
  }
}

// In each_mark_takes_one_count the frame counter grew by two and the parity counter by one. The
// first mark takes one of each, the second the frame error left over, and the third finds none, so
// with parity checked it gets both bits.
INSTANTIATE_TEST_SUITE_P(
    Counters, SerialErrorReportTest,
    testing::Values(
        ReportCase{"break_from_its_mark",
                   false,
                   {{Mark::line_break, {1, 1, 1, 1}, CE_BREAK}, {Mark::none, {1, 1, 1, 1}, 0}}},
        // The frame counter grew for the mark: it names it and reports nothing by itself.
        ReportCase{"frame_error_named_by_its_counter",
                   true,
                   {{Mark::none, {2, 1, 1, 1}, 0},
                    {Mark::character_error, {2, 1, 1, 1}, CE_FRAME},
                    {Mark::none, {2, 1, 1, 1}, 0}}},
        ReportCase{"parity_error_named_by_its_counter",
                   true,
                   {{Mark::character_error, {1, 2, 1, 1}, CE_RXPARITY}}},
        ReportCase{"each_mark_takes_one_count",
                   true,
                   {{Mark::character_error, {3, 2, 1, 1}, CE_FRAME | CE_RXPARITY},
                    {Mark::character_error, {3, 2, 1, 1}, CE_FRAME},
                    {Mark::character_error, {3, 2, 1, 1}, CE_FRAME | CE_RXPARITY}}},
        ReportCase{"unnamed_error_without_parity_is_a_frame_error",
                   false,
                   {{Mark::character_error, {1, 1, 1, 1}, CE_FRAME}}},
        // Overruns have no mark: the counters' growth is reported once, with the next mark
        // when there is one.
        ReportCase{"overruns_from_the_counters",
                   false,
                   {{Mark::none, {1, 1, 2, 1}, CE_OVERRUN},
                    {Mark::none, {1, 1, 2, 1}, 0},
                    {Mark::none, {1, 1, 2, 3}, CE_RXOVER},
                    {Mark::line_break, {1, 1, 3, 3}, CE_BREAK | CE_OVERRUN}}}));

}  // namespace
