#pragma once

#include <mutex>

// The system's lock: re-entrant, so the thread that holds it may enter it
// again (and leaves it as often). Owners create it on the heap and pair
// Enter with Leave, skipping their guarded work when Enter returns false.
class KCriticalSection {
 public:
  // Gives a new section, or null when none could be made.
  using SectionAllocator = std::recursive_mutex* (*)();

  KCriticalSection();
  // A test hands in an allocator that fails, to get an object without a section.
  explicit KCriticalSection(SectionAllocator allocate);
  ~KCriticalSection();
  KCriticalSection(const KCriticalSection&) = delete;
  KCriticalSection& operator=(const KCriticalSection&) = delete;

  // Blocks until the section is free; false when there is no section.
  bool Enter();
  void Leave();

 private:
  std::recursive_mutex* section_;
};
