#pragma once

// Error codes of the platform layer are errno values.
int last_system_error();
void set_system_error(int code);

// The system's text for an error code, or null when it has none.
const char* system_error_text(int code);
