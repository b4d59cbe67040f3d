// Runs a libFuzzer-style harness without libFuzzer: the seed inputs of a folder, then a
// fixed-seed stream of inputs (random bytes of random lengths, biased towards the bytes
// parsers care about, and mutations of the seeds and of earlier inputs). Arguments: the
// number of inputs (default 10000) and the seed folder (optional).
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include <dirent.h>

#include <random>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

int main(int argc, char** argv) {
  long runs = argc > 1 ? strtol(argv[1], nullptr, 10) : 10000;
  std::mt19937_64 rng(1);
  static const uint8_t kInteresting[] = {0x00, 0x09, 0x0A, 0x0D, ' ', '"', '\'', ',', ';', '.', '/', '\\',
                                         '*', 0x7F, 0x80, 0xBF, 0xC0, 0xC3, 0xE0, 0xED, 0xF0, 0xF4,
                                         0xF8, 0xFF};
  std::vector<std::vector<uint8_t>> seeds;
  if (argc > 2) {
    if (DIR* dir = opendir(argv[2])) {
      while (dirent* e = readdir(dir)) {
        if (e->d_name[0] == '.') continue;
        std::string path = std::string(argv[2]) + "/" + e->d_name;
        if (FILE* f = fopen(path.c_str(), "rb")) {
          std::vector<uint8_t> data;
          int c;
          while ((c = fgetc(f)) != EOF) data.push_back(static_cast<uint8_t>(c));
          fclose(f);
          seeds.push_back(std::move(data));
        }
      }
      closedir(dir);
    }
    for (const std::vector<uint8_t>& seed : seeds) LLVMFuzzerTestOneInput(seed.data(), seed.size());
  }
  std::vector<uint8_t> last;
  for (long i = 0; i < runs; ++i) {
    std::vector<uint8_t> buf;
    if (!seeds.empty() && rng() % 4 == 0) last = seeds[rng() % seeds.size()];
    if (!last.empty() && rng() % 2) {
      buf = last;
      unsigned edits = 1 + rng() % 4;
      for (unsigned e = 0; e < edits && !buf.empty(); ++e) {
        size_t at = rng() % buf.size();
        switch (rng() % 3) {
          case 0: buf[at] = static_cast<uint8_t>(rng()); break;
          case 1: buf.erase(buf.begin() + static_cast<long>(at)); break;
          default: buf.insert(buf.begin() + static_cast<long>(at), kInteresting[rng() % sizeof kInteresting]);
        }
      }
    } else {
      size_t len = rng() % (rng() % 8 == 0 ? 4096 : 64);
      buf.resize(len);
      for (auto& b : buf) b = rng() % 3 ? static_cast<uint8_t>(rng()) : kInteresting[rng() % sizeof kInteresting];
    }
    LLVMFuzzerTestOneInput(buf.data(), buf.size());
    last.swap(buf);
  }
  printf("%ld inputs run\n", runs);
  return 0;
}
