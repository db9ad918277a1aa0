#pragma once

#include <cstdint>

#include "platform/serial_mark_decoder.h"

// A serial driver's error counters as read.
struct SerialErrorCounters {
  int frame = 0;
  int parity = 0;
  int overrun = 0;
  int buffer_overrun = 0;
};

// The CE_ bits a reader is given for the next place in the input: a break or character error
// from its mark there, overruns (which have no place among the bytes) from the counters'
// growth since the previous report. Frame and parity errors are marked, so their counters
// report nothing by themselves; they only tell which of the two a character error was.
class SerialErrorReport {
 public:
  // Counting starts from these (at open).
  void Start(const SerialErrorCounters& now);
  // `mark`: the mark that comes next in the input, or none; `parity_checked`: the line has
  // parity, so a character error that no counter names may be either kind.
  std::uint32_t Next(SerialMarkDecoder::Mark mark, const SerialErrorCounters& now,
                     bool parity_checked);

 private:
  std::uint32_t NameCharacterError(const SerialErrorCounters& now, bool parity_checked);

  // Overruns as far as reported.
  SerialErrorCounters reported_;
  // Frame and parity errors as far as they named a mark.
  SerialErrorCounters named_;
};
