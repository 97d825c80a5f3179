/*
 * Turns form values into an opaque feed token and back, and loads the keys for it. Sealing packs
 * the values into a compact byte layout, encrypts them under a key derived from the current one
 * and writes nonce, ciphertext and tag as base64. Opening reverses this, trying the current key
 * first and then the older ones, and returns nothing for whatever does not fit. The packing and
 * unpacking functions must list the fields in the same order, since the bytes hold no names.
 * Errors in key files or in values to be sealed are thrown as TFeedTokenError.
 */
#include "web/feed_token.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "util/errno_text.h"

namespace ormi {

namespace {

namespace fs = std::filesystem;

// Must change with any change of the packed layout, since unpacking refuses other versions instead
// of misreading them.
constexpr unsigned char PackVersion = 1;
// Both limits must stay below 256, because a text's length is stored in one byte. At the limits
// the packed values take 5 + 7 * 25 + 65 = 245 bytes and the token 380 characters, within
// MaxFeedTokenLength.
constexpr std::size_t MaxTextBytes = 24;
constexpr std::size_t MaxNameBytes = 64;
// Binds a sealed token to its layout, so that one of another layout (or
// another use of the key) does not open as this one.
constexpr std::string_view AdditionalData = "ormi feed token 1";
constexpr std::size_t NonceBytes = crypto_aead_xchacha20poly1305_ietf_NPUBBYTES;
constexpr std::size_t TagBytes = crypto_aead_xchacha20poly1305_ietf_ABYTES;

// Called first in each function that loads a key, seals or opens, so callers need no setup of
// their own. A repeated call returns 1, hence only a negative result is a failure.
void InitSodium() {
  // Thread-safe, and cheap after the first call.
  if (sodium_init() < 0) throw TFeedTokenError("the cryptographic library cannot start");
}

// The sealing key and the nonce key, both derived from the file's key.
struct TDerivedKeys {
  unsigned char Seal[crypto_aead_xchacha20poly1305_ietf_KEYBYTES];
  unsigned char Nonce[crypto_generichash_KEYBYTES];
};

// The numbers 1 and 2 give two independent keys from one. Changing a number or the eight-character
// context would make all tokens already handed out unreadable. The caller wipes the result.
TDerivedKeys Derive(const TFeedKey& key) {
  static_assert(FeedKeyBytes == crypto_kdf_KEYBYTES);
  TDerivedKeys d;
  crypto_kdf_derive_from_key(d.Seal, sizeof d.Seal, 1, "ormifeed", key.data());
  crypto_kdf_derive_from_key(d.Nonce, sizeof d.Nonce, 2, "ormifeed", key.data());
  return d;
}

// Reads errno, so it must be called before anything else can change it.
std::string FileError(const std::string& what, const std::string& path) {
  return "the feed key file " + path + " " + what + ": " + ErrnoText(errno);
}

// A new key into a file beside path, then linked to path unless one is
// there already: another instance starting at the same time either made
// the file whole before, or finds it made by this one.
void CreateKeyFile(const std::string& path) {
  // Empty for a bare file name, which then goes into the working directory.
  const fs::path folder = fs::path(path).parent_path();
  std::error_code ec;
  if (!folder.empty() && !fs::exists(folder, ec)) {
    fs::create_directories(folder, ec);
    if (ec) throw TFeedTokenError("the folder of the feed key file " + path + " cannot be made");
    // Only a folder made here gets mode 0700; one that exists keeps its permissions.
    fs::permissions(folder, fs::perms::owner_all, ec);
  }
  TFeedKey key;
  randombytes_buf(key.data(), key.size());
  char hex[FeedKeyBytes * 2 + 1];
  sodium_bin2hex(hex, sizeof hex, key.data(), key.size());
  sodium_memzero(key.data(), key.size());
  // The temporary file is in the same folder because a hard link cannot cross file systems.
  // mkstemp replaces the six X in place, so temp then holds the real name.
  std::string temp = path + ".XXXXXX";
  const int fd = mkstemp(temp.data());  // mode 0600
  if (fd < 0) throw TFeedTokenError(FileError("cannot be made", path));
  std::string text = std::string(hex, FeedKeyBytes * 2) + "\n";
  sodium_memzero(hex, sizeof hex);
  // The data is flushed before the file gets its final name, so that name does not lead to a
  // partly written key. A short write counts as a failure.
  const bool written =
      write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()) && fsync(fd) == 0;
  sodium_memzero(text.data(), text.size());
  close(fd);
  // link does not replace an existing file, as rename would. EEXIST is a success: another
  // instance's key is in place, and LoadFeedKey reads that one next.
  const bool linked = written && (link(temp.c_str(), path.c_str()) == 0 || errno == EEXIST);
  // unlink may change errno, so the value is kept for the error text. After a successful link the
  // key stays reachable under path when the temporary name goes.
  const int linkErrno = errno;
  unlink(temp.c_str());
  errno = linkErrno;
  if (!linked) throw TFeedTokenError(FileError("cannot be written", path));
}

// Reads one length byte and that many bytes, and moves at past them. The cast keeps lengths above
// 127 from turning negative. The rest is found by subtraction, which cannot wrap since at is at
// most the size. On failure out is unchanged, though at may have moved.
bool ReadText(std::string_view bytes, std::size_t& at, std::size_t limit, std::string& out) {
  if (at >= bytes.size()) return false;
  const std::size_t n = static_cast<unsigned char>(bytes[at++]);
  if (n > limit || bytes.size() - at < n) return false;
  out.assign(bytes.substr(at, n));
  at += n;
  return true;
}

// Writes what ReadText reads: "1962" becomes the byte 4 and the four characters.
void AppendText(std::string& out, const std::string& text, std::size_t limit) {
  if (text.size() > limit) throw TFeedTokenError("a field is too long for a feed address");
  out += static_cast<char>(text.size());
  out += text;
}

}  // namespace

TFeedKey LoadFeedKey(const std::string& path, bool createMissing) {
  InitSodium();
  std::error_code ec;
  if (createMissing && !fs::exists(path, ec)) CreateKeyFile(path);
  std::ifstream in(path, std::ios::binary);
  if (!in) throw TFeedTokenError(FileError("cannot be read", path));
  std::ostringstream text;
  text << in.rdbuf();
  std::string hex = text.str();
  TFeedKey key;
  std::size_t length = 0;
  const char* end = nullptr;
  // Blanks are skipped wherever they stand. With an end pointer given, decoding stops at a foreign
  // character without reporting an error, so the status alone does not prove a good file.
  const int status =
      sodium_hex2bin(key.data(), key.size(), hex.data(), hex.size(), " \t\r\n", &length, &end);
  // The length catches too few digits, the end pointer catches foreign text and the status catches
  // more than 32 bytes.
  const bool whole = status == 0 && length == key.size() && end == hex.data() + hex.size();
  // Wiped before the check, so that the error path leaves no digits behind either.
  sodium_memzero(hex.data(), hex.size());
  if (!whole) {
    throw TFeedTokenError("the feed key file " + path +
                          " holds no key (64 hexadecimal digits are expected)");
  }
  return key;
}

TFeedKeys LoadFeedKeys(const std::string& currentPath, const std::string& olderPath) {
  TFeedKeys keys;
  keys.Current = LoadFeedKey(currentPath, true);
  // An older key is not created when missing: a new random key would open no token handed out
  // before.
  if (!olderPath.empty()) keys.Older.push_back(LoadFeedKey(olderPath, false));
  return keys;
}

// Equal values give equal bytes, which the derived nonce relies on. The two sets of flags take
// bytes 2 to 4, after version and month, and the texts follow.
std::string PackFeedValues(const TFormValues& v) {
  const auto bit = [](int choice) {
    if (choice != 0 && choice != 1) throw TFeedTokenError("a list choice is out of range");
    return choice;
  };
  if (v.BirthMonth < 0 || v.BirthMonth > 11) throw TFeedTokenError("the birth month is unknown");
  std::string out;
  out += static_cast<char>(PackVersion);
  out += static_cast<char>(v.BirthMonth);
  // One bit for each choice. With only BirthAmPm and CurrentZoneSide at 1, the byte is 1 + 16 =
  // 17.
  out += static_cast<char>(bit(v.BirthAmPm) | bit(v.LatitudeSide) << 1 | bit(v.LongitudeSide) << 2 |
                           bit(v.ZoneSide) << 3 | bit(v.CurrentZoneSide) << 4 |
                           bit(v.Topocentric) << 5 | bit(v.Apparent) << 6);
  // A switch's place here is its bit number, so reordering changes the meaning of existing tokens.
  // Aspects72144 alone is bit 9, or 512, stored as the bytes 0 and 2.
  const bool switches[] = {v.NatalTransit, v.TransitTransit, v.SignIngress, v.HouseIngress,
                           v.MoonPhases,   v.VoidOfCourse,   v.Ptolemy,     v.Aspects30150,
                           v.Aspects45135, v.Aspects72144};
  unsigned bits = 0;
  for (std::size_t i = 0; i < std::size(switches); ++i) bits |= unsigned(switches[i]) << i;
  out += static_cast<char>(bits & 0xFF);
  out += static_cast<char>(bits >> 8);
  for (const std::string* text : {&v.BirthYear, &v.BirthDay, &v.BirthTime, &v.Latitude,
                                  &v.Longitude, &v.Zone, &v.CurrentZone}) {
    AppendText(out, *text, MaxTextBytes);
  }
  AppendText(out, v.Name, MaxNameBytes);
  return out;
}

// The values start as the form's defaults, so fields that are not packed keep them.
std::optional<TFormValues> UnpackFeedValues(std::string_view bytes) {
  if (bytes.size() < 5 || static_cast<unsigned char>(bytes[0]) != PackVersion) return std::nullopt;
  const unsigned month = static_cast<unsigned char>(bytes[1]);
  const unsigned choices = static_cast<unsigned char>(bytes[2]);
  const unsigned bits =
      static_cast<unsigned char>(bytes[3]) | unsigned(static_cast<unsigned char>(bytes[4])) << 8;
  // Seven choices stay below 128 and ten switches below 1024. Refusing the unused bits keeps one
  // byte form for each set of values.
  if (month > 11 || choices >= 1u << 7 || bits >= 1u << 10) return std::nullopt;
  TFormValues v;
  v.BirthMonth = static_cast<int>(month);
  int* const choiceFields[] = {&v.BirthAmPm,       &v.LatitudeSide, &v.LongitudeSide, &v.ZoneSide,
                               &v.CurrentZoneSide, &v.Topocentric,  &v.Apparent};
  for (std::size_t i = 0; i < std::size(choiceFields); ++i) {
    *choiceFields[i] = static_cast<int>(choices >> i & 1);
  }
  bool* const switches[] = {&v.NatalTransit, &v.TransitTransit, &v.SignIngress, &v.HouseIngress,
                            &v.MoonPhases,   &v.VoidOfCourse,   &v.Ptolemy,     &v.Aspects30150,
                            &v.Aspects45135, &v.Aspects72144};
  for (std::size_t i = 0; i < std::size(switches); ++i) *switches[i] = (bits >> i & 1) != 0;
  std::size_t at = 5;
  for (std::string* text : {&v.BirthYear, &v.BirthDay, &v.BirthTime, &v.Latitude, &v.Longitude,
                            &v.Zone, &v.CurrentZone}) {
    if (!ReadText(bytes, at, MaxTextBytes, *text)) return std::nullopt;
  }
  // The name must end exactly at the last byte; anything after it is refused.
  if (!ReadText(bytes, at, MaxNameBytes, v.Name) || at != bytes.size()) return std::nullopt;
  return v;
}

std::string SealFeedToken(const TFeedKeys& keys, const TFormValues& values) {
  InitSodium();
  const std::string plain = PackFeedValues(values);
  TDerivedKeys d = Derive(keys.Current);
  // The layout is nonce, ciphertext, tag. The nonce is written straight into the front of this
  // buffer, and the encryption fills the rest, adding the tag itself.
  std::string sealed(NonceBytes + plain.size() + TagBytes, '\0');
  auto* nonce = reinterpret_cast<unsigned char*>(sealed.data());
  const auto* message = reinterpret_cast<const unsigned char*>(plain.data());
  // A keyed hash of the values as the nonce: the same values seal alike,
  // and different ones under the same key never share a nonce.
  crypto_generichash(nonce, NonceBytes, message, plain.size(), d.Nonce, sizeof d.Nonce);
  unsigned long long length = 0;
  crypto_aead_xchacha20poly1305_ietf_encrypt(
      nonce + NonceBytes, &length, message, plain.size(),
      reinterpret_cast<const unsigned char*>(AdditionalData.data()), AdditionalData.size(), nullptr,
      nonce, d.Seal);
  sodium_memzero(&d, sizeof d);
  // The encoded length counts a closing zero byte, which the resize below removes: 53 sealed bytes
  // need 72 here and give a token of 71 characters.
  std::string token(
      sodium_base64_ENCODED_LEN(sealed.size(), sodium_base64_VARIANT_URLSAFE_NO_PADDING), '\0');
  sodium_bin2base64(token.data(), token.size(), nonce, sealed.size(),
                    sodium_base64_VARIANT_URLSAFE_NO_PADDING);
  token.resize(std::strlen(token.c_str()));
  return token;
}

std::optional<TFormValues> OpenFeedToken(const TFeedKeys& keys, std::string_view token) {
  if (token.empty() || token.size() > MaxFeedTokenLength) return std::nullopt;
  InitSodium();
  // Four characters decode to at most three bytes, so the longest accepted token fills 384 of
  // these 512 bytes.
  unsigned char sealed[MaxFeedTokenLength];
  std::size_t length = 0;
  const char* end = nullptr;
  // Decoding can stop early at a foreign character, so the end must be reached. The minimum length
  // keeps the subtraction for the plain text's size from wrapping.
  if (sodium_base642bin(sealed, sizeof sealed, token.data(), token.size(), nullptr, &length, &end,
                        sodium_base64_VARIANT_URLSAFE_NO_PADDING) != 0 ||
      end != token.data() + token.size() || length < NonceBytes + TagBytes) {
    return std::nullopt;
  }
  std::vector<const TFeedKey*> all{&keys.Current};
  for (const TFeedKey& k : keys.Older) all.push_back(&k);
  std::string plain(length - NonceBytes - TagBytes, '\0');
  // A token does not say which key sealed it; the tag check decides. A wrong key costs one failed
  // attempt.
  for (const TFeedKey* key : all) {
    TDerivedKeys d = Derive(*key);
    unsigned long long plainLength = 0;
    const int opened = crypto_aead_xchacha20poly1305_ietf_decrypt(
        reinterpret_cast<unsigned char*>(plain.data()), &plainLength, nullptr, sealed + NonceBytes,
        length - NonceBytes, reinterpret_cast<const unsigned char*>(AdditionalData.data()),
        AdditionalData.size(), sealed, d.Seal);
    sodium_memzero(&d, sizeof d);
    // Even a token that opens must unpack correctly, and if it does not, no further key is tried.
    if (opened == 0) return UnpackFeedValues(plain);
  }
  return std::nullopt;
}

}  // namespace ormi
