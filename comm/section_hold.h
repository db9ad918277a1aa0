#pragma once

#include "comm/kcritical_section.h"

// Holds a KCriticalSection for one scope. held() is false when the section could not be
// entered; the caller then skips the work the section guards.
class SectionHold {
 public:
  explicit SectionHold(KCriticalSection& section) : section_(section), held_(section.Enter()) {}
  ~SectionHold() {
    if (held_) section_.Leave();
  }
  SectionHold(const SectionHold&) = delete;
  SectionHold& operator=(const SectionHold&) = delete;

  bool held() const { return held_; }

 private:
  KCriticalSection& section_;
  bool held_;
};
