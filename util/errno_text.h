#pragma once
// The system's text for an error number, safe on any thread.

#include <string.h>
#include <string>

namespace ormi {

// From the reentrant (GNU) strerror_r: strerror's buffer is shared by every
// thread, and files are opened and written on the workers at once.
inline std::string ErrnoText(int error) {
  char buffer[256];
  return strerror_r(error, buffer, sizeof buffer);
}

}  // namespace ormi
