/*
 * Turns a frame into text by looking its Elster index up in the parameter table, whose row gives
 * the name and the type by which the value is shown.
 */
#include <cstdio>

#include "protocol/elster_table.h"

inline namespace QUENDEL_VARIANT {

bool format_elster_frame(const KCanFrame& frame, char* text, size_t size) {
  if (text == nullptr || size == 0) return false;
  // Written first, so that each failing return below leaves this text.
  snprintf(text, size, "?");
  if (frame.len != 7) return false;
  const int index = frame.GetElsterIndex();
  if (index < 0) return false;
  const elster_param* param = elster_entry_of_index(static_cast<uint16_t>(index));
  if (param == nullptr) return false;

  char value_text[64];
  format_elster_value(value_text, sizeof value_text, param->type,
                      static_cast<uint16_t>(frame.GetElsterValue()));
  snprintf(text, size, "%s = %s", param->name, value_text);
  return true;
}

}  // namespace QUENDEL_VARIANT
