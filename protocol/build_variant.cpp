#include "protocol/build_variant.h"

#if QUENDEL_CONSOLE
#define QUENDEL_VARIANT_NAME "console"
#else
#define QUENDEL_VARIANT_NAME "window"
#endif

inline namespace QUENDEL_VARIANT {
extern const char build_variant_name[] = QUENDEL_VARIANT_NAME;
}  // namespace QUENDEL_VARIANT

// Both variants define this one name, outside their namespaces: a program that takes in
// both variants fails to link with a second definition of it.
extern "C" {
extern const char quendel_build_variant[];
const char quendel_build_variant[] = QUENDEL_VARIANT_NAME;
}
