// A source of one build variant: classifies a telegram with that variant's cs_classify.
#include "protocol/cs_classify.h"

inline namespace QUENDEL_VARIANT {

int probe_classify() {
  const uint8_t read_request[12] = {0x0D, 0x00, 0x06, 0x01, 0x00, 0x0C,
                                    0x00, 0x00, 0x00, 0x00, 0x00, 0x20};
  return cs_classify(read_request);
}

}  // namespace QUENDEL_VARIANT
