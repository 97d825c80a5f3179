#pragma once
// The feed's address token: a calculation's form values (birth data, zones,
// phenomena and options, and the print-mode name when given; never the
// month) sealed with XChaCha20-Poly1305 under the deployment's key and
// written in URL-safe base64. The address tells nothing of the values, and
// a token altered, cut or made under another key does not open. Nothing is
// stored: any instance with the key file reads any token.
#include <array>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "month/form_values.h"

namespace ormi {

inline constexpr std::size_t FeedKeyBytes = 32;
using TFeedKey = std::array<unsigned char, FeedKeyBytes>;

// The key tokens are sealed with, and older keys still read (rotation).
struct TFeedKeys {
  TFeedKey Current{};
  std::vector<TFeedKey> Older;
};

// A key file that cannot be made or read, or values too long for a token.
struct TFeedTokenError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The key of a key file: 64 hex digits (blanks around them ignored). A
// missing file is created first, mode 0600 in a folder made 0700 when
// missing, with a new random key; instances that start together agree on
// one (the file appears whole or not at all). Throws TFeedTokenError.
TFeedKey LoadFeedKey(const std::string& path, bool createMissing);

// The current key file (created when missing) and an older one (which must
// exist), or empty for none.
TFeedKeys LoadFeedKeys(const std::string& currentPath, const std::string& olderPath);

// A token is never longer than this; a longer one is refused unread.
inline constexpr std::size_t MaxFeedTokenLength = 512;

// The values a token carries, as bytes: a version, the list choices and
// switches, and the texts with their lengths. The calendar month, the font
// and picture sizes are left out; Name only when not empty. Throws
// TFeedTokenError for a text longer than a form's field holds (24 bytes,
// the name 64).
std::string PackFeedValues(const TFormValues& values);
// The values of PackFeedValues' bytes, or nothing for bytes it does not
// write. The calendar month and the sizes are the defaults'.
std::optional<TFormValues> UnpackFeedValues(std::string_view bytes);

// The token of the values. The same values under the same key give the same
// token (the nonce is a keyed hash of them), so a subscriber who asks twice
// gets one address, and caches hold one feed.
std::string SealFeedToken(const TFeedKeys& keys, const TFormValues& values);
// The values of a token that opens under one of the keys, or nothing.
std::optional<TFormValues> OpenFeedToken(const TFeedKeys& keys, std::string_view token);

}  // namespace ormi
