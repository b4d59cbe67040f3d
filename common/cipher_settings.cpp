// The installation's cipher settings: read from a private key file, kept in memory
// for the life of this copy of the library.
#include "common/cipher_settings.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <mutex>
#include <string>

#include "common/log.h"
#include "platform/regular_file.h"

namespace {

std::mutex gMutex;
bool gLoaded = false;
CipherSettings gSettings;
std::string gLastComplaint;

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Decodes exactly 2 * n hex digits into n bytes.
bool DecodeHex(const std::string& text, uint8_t* out, size_t n) {
  if (text.size() != 2 * n) return false;
  for (size_t i = 0; i < n; ++i) {
    int hi = HexValue(text[2 * i]), lo = HexValue(text[2 * i + 1]);
    if (hi < 0 || lo < 0) return false;
    out[i] = static_cast<uint8_t>(hi << 4 | lo);
  }
  return true;
}

uint32_t BigEndianWord(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 | static_cast<uint32_t>(p[2]) << 8 | p[3];
}

std::string Trim(const std::string& s) {
  size_t b = s.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return "";
  size_t e = s.find_last_not_of(" \t\r\n");
  return s.substr(b, e - b + 1);
}

// The complaint to log, once: empty when it was made before. Called under the lock;
// the caller logs after releasing it (the log's set-up reads the profile).
std::string ComplaintOnce(const std::string& text) {
  if (text == gLastComplaint) return std::string();
  gLastComplaint = text;
  return text;
}

// The key file: $ORVA_KEYFILE, else orva.key beside the profile file.
std::string KeyFilePath() {
  const char* env = getenv("ORVA_KEYFILE");
  if (env && *env) return env;
  return CipherDefaultKeyFolder() + "/orva.key";
}

}  // namespace

// Where the key file lies when $ORVA_KEYFILE is not set. Weak so that the profile
// module, which knows the profile's folder, can name it.
__attribute__((weak)) std::string CipherDefaultKeyFolder() { return "."; }

int CipherReadKeyFile(const char* path, CipherSettings* out) {
  if (!path || !out) return 0;
  struct stat st;
  int fd = PlatformOpenRegularNoFollow(path, O_RDONLY | O_CLOEXEC, 0, &st);
  if (fd < 0) return 0;
  if ((st.st_mode & 077) != 0 || st.st_size > 65536) {
    close(fd);
    return 0;
  }
  std::string text(static_cast<size_t>(st.st_size), 0);
  bool ok = read(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  close(fd);
  if (!ok) return 0;
  CipherSettings s;
  bool haveKey = false, haveStart = false, haveSbox = false;
  size_t at = 0;
  while (at <= text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string line = Trim(text.substr(at, end - at));
    at = end + 1;
    if (line.empty() || line[0] == '#') continue;
    size_t eq = line.find('=');
    if (eq == std::string::npos) return 0;
    std::string name = Trim(line.substr(0, eq)), value = Trim(line.substr(eq + 1));
    uint8_t bytes[1024];
    if (name == "key" && DecodeHex(value, s.key, sizeof s.key)) {
      haveKey = true;
    } else if (name == "start" && DecodeHex(value, bytes, 8)) {
      s.startLeft = BigEndianWord(bytes);
      s.startRight = BigEndianWord(bytes + 4);
      haveStart = true;
    } else if (name == "sbox3" && DecodeHex(value, bytes, sizeof bytes)) {
      for (int i = 0; i < 256; ++i) s.sbox3[i] = BigEndianWord(bytes + 4 * i);
      haveSbox = true;
    } else {
      return 0;
    }
  }
  if (!haveKey || !haveStart || !haveSbox) return 0;
  *out = s;
  return 1;
}

int CipherCurrentSettings(CipherSettings* out) {
  std::string complaint;
  int loaded;
  {
    std::lock_guard<std::mutex> lock(gMutex);
    if (!gLoaded) {
      std::string path = KeyFilePath();
      if (CipherReadKeyFile(path.c_str(), &gSettings)) {
        gLoaded = true;
      } else {
        complaint = ComplaintOnce("error: no valid cipher key file '" + path +
                                  "' (key, start and sbox3 lines, mode 0600): stored secrets cannot be used");
      }
    }
    if (gLoaded && out) *out = gSettings;
    loaded = gLoaded ? 1 : 0;
  }
  if (!complaint.empty()) LogPrintf("%s", complaint.c_str());
  return loaded;
}

int CipherSettingsReady() { return CipherCurrentSettings(nullptr); }

const uint8_t* CipherSecretKey() {
  if (!CipherSettingsReady()) return nullptr;
  return gSettings.key;
}

void CipherSetSettings(const CipherSettings* settings) {
  std::lock_guard<std::mutex> lock(gMutex);
  gLoaded = settings != nullptr;
  if (settings) gSettings = *settings;
  gLastComplaint.clear();
}
