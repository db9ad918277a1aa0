/*
 * Wraps a recursive mutex on the heap whose creation may fail; the object then lives on without a
 * section, Enter gives false and Leave does nothing.
 */
#include "comm/kcritical_section.h"

#include <new>
#include <system_error>

namespace {

// The nothrow form covers only a lack of memory; the mutex's constructor may itself throw
// system_error, so both failures end as null.
std::recursive_mutex* allocate_section() {
  try {
    return new (std::nothrow) std::recursive_mutex;
  } catch (const std::system_error&) {
    return nullptr;
  }
}

}  // namespace

KCriticalSection::KCriticalSection() : KCriticalSection(allocate_section) {}

KCriticalSection::KCriticalSection(SectionAllocator allocate) : section_(allocate()) {}

KCriticalSection::~KCriticalSection() {
  delete section_;
  section_ = nullptr;
}

bool KCriticalSection::Enter() {
  if (section_ == nullptr) return false;
  section_->lock();
  return true;
}

void KCriticalSection::Leave() {
  if (section_ != nullptr) section_->unlock();
}
