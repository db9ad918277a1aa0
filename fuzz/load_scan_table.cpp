// Loads any bytes as a scan-table file. A successful load must leave an
// indexed table whose every bucket run lies inside the rows.

#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "protocol/scan_table.h"

namespace {

// One file for the whole run, removed at exit.
char input_path[] = "/tmp/fuzz_scan_table_XXXXXX";

void remove_input_file() { std::remove(input_path); }

bool make_input_file() {
  const int fd = mkstemp(input_path);
  if (fd < 0) return false;
  close(fd);
  std::atexit(remove_input_file);
  return true;
}

void check_index() {
  if (!scan_index_built) std::abort();
  int rows = 0;
  for (const scan_bucket& bucket : scan_index) {
    if (bucket.first == -1) {
      if (bucket.count != 0) std::abort();
      continue;
    }
    if (bucket.first < 0 || bucket.count <= 0 || bucket.first + bucket.count > scan_data_count) {
      std::abort();
    }
    rows += bucket.count;
  }
  if (rows != scan_data_count) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool have_file = make_input_file();
  if (!have_file) std::abort();
  FILE* file = std::fopen(input_path, "wb");
  if (file == nullptr) return 0;
  const bool written = std::fwrite(data, 1, size, file) == size;
  if (std::fclose(file) != 0 || !written) return 0;

  if (load_scan_table(input_path)) {
    check_index();
    uint16_t value = 0;
    if (scan_data_count > 0)
      simulate_read(scan_data_table[0].can_id, scan_data_table[0].index, value);
  } else if (scan_index_built || scan_data_count != 0) {
    std::abort();
  }
  return 0;
}
