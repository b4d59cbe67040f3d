/* The least a prompt conversion does with the files, as a program of its own: it reads
   the upload twice (its peak first, then its samples) and writes the samples into a new
   file beside the prompt, renamed over it. audio_files_bench times it beside sox as a
   floor of garrowin's ratio: this much is file work that no conversion can skip. An
   upload of one byte a sample (A-law) becomes a prompt of two: with "2" every block is
   written twice, as many bytes as the prompt holds.
   Usage: copy_floor <upload> <prompt> [2]. */
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

static char block[65536];

int main(int argc, char** argv) {
  if (argc != 3 && !(argc == 4 && argv[3][0] == '2' && !argv[3][1])) return 2;
  int times = argc == 4 ? 2 : 1;
  int in = open(argv[1], O_RDONLY | O_CLOEXEC);
  char temp[4096];
  if (in < 0 || snprintf(temp, sizeof temp, "%s.XXXXXX", argv[2]) >= (int)sizeof temp) return 1;
  int out = mkstemp(temp);
  if (out < 0) return 1;
  int ok = 1;
  for (int pass = 0; pass < 2 && ok; ++pass) {
    off_t at = 0;
    ssize_t n;
    while ((n = pread(in, block, sizeof block, at)) > 0) {
      at += n;
      for (int t = 0; pass == 1 && t < times; ++t)
        if (write(out, block, (size_t)n) != n) ok = 0;
    }
    if (n < 0) ok = 0;
  }
  ok = close(out) == 0 && ok;
  if (!ok || rename(temp, argv[2]) != 0) {
    unlink(temp);
    return 1;
  }
  return 0;
}
