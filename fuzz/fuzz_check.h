#pragma once
// Support shared by the fuzz targets: a check that stops the run with the
// condition and place when an invariant fails (libFuzzer then saves the
// input), and the splitting of an input into byte fields.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <vector>

#define FUZZ_CHECK(condition)                                                            \
  do {                                                                                   \
    if (!(condition)) {                                                                  \
      std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition); \
      std::abort();                                                                      \
    }                                                                                    \
  } while (false)

namespace ormi::fuzz {

inline std::string_view AsText(const std::uint8_t* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

// The fields of an input whose first byte is the separator of the rest:
// "\na\nb" gives {"a", "b"}. Seeds use a line feed and stay readable; a
// mutated first byte lets line feeds into the fields.
inline std::vector<std::string_view> SplitFields(std::string_view input) {
  std::vector<std::string_view> fields;
  if (input.empty()) return fields;
  const char separator = input[0];
  input.remove_prefix(1);
  while (true) {
    const std::size_t at = input.find(separator);
    fields.push_back(input.substr(0, at));
    if (at == std::string_view::npos) break;
    input.remove_prefix(at + 1);
  }
  return fields;
}

// Field i, or empty past the end.
inline std::string_view FieldAt(const std::vector<std::string_view>& fields, std::size_t i) {
  return i < fields.size() ? fields[i] : std::string_view{};
}

}  // namespace ormi::fuzz
