/*
 * Puts the build variant's sender test in front of the shared classification, which decides the
 * kind of each telegram let through.
 */
#include "protocol/cs_classify.h"

inline namespace QUENDEL_VARIANT {

namespace {

bool rejects_foreign_sender(const uint8_t telegram[12]) {
  return console_build && telegram[0] != comfortsoft_group;
}

}  // namespace

int cs_classify(const uint8_t telegram[12]) {
  if (!cs_is_init(telegram) && rejects_foreign_sender(telegram)) return cs_invalid;
  return cs_classify_any_sender(telegram);
}

}  // namespace QUENDEL_VARIANT
