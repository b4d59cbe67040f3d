// Helpers of the fax tests: a temporary folder per test, outside tools run without a
// shell, whole files, PBM pictures and the shared test charts.
#pragma once
#include <stdint.h>

#include <string>
#include <vector>

#include "fax/bmp.h"

// A fresh folder under $TMPDIR (or /tmp), removed with its files at the end; TMPDIR
// points into it while it lives.
class TestFolder {
 public:
  TestFolder();
  ~TestFolder();
  TestFolder(const TestFolder&) = delete;
  TestFolder& operator=(const TestFolder&) = delete;
  std::string Path(const std::string& name) const { return path_ + "/" + name; }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
  std::string oldTmp_;
  bool hadTmp_ = false;
};

// Runs argv[0] (searched in PATH) with its arguments, no shell; standard output goes
// to *out when out is not null, else is dropped. Returns the exit status, -1 when the
// program could not be started or was killed.
int RunTool(const std::vector<std::string>& argv, std::string* out = nullptr);

std::vector<uint8_t> ReadWholeFile(const std::string& path);
bool WriteWholeFile(const std::string& path, const void* data, size_t size);
// Names in the folder, sorted, without "." and ".." and the log capture's own file.
std::vector<std::string> FolderNames(const std::string& path);

// An SFF document of count pages, each a single white-line record (read as a page of
// the shortest fax height).
std::vector<uint8_t> OneLinePagesSff(int count);

// A P4 (raw bit) PBM as a bilevel page (1 = black); null when it cannot be read.
Bmp* ReadPbm(const std::string& path);
// Writes a page as P4 PBM (a pixel is black when its colour bytes are all 0).
bool WritePbm(const std::string& path, const Bmp* page);
// The folder of the unpacked ITU charts ($ORVA_TEST_DATA/itu/, with the trailing slash).
std::string ItuChartFolder();
// Path of ITU chart n (1..8).
std::string ItuChartPath(int n);

// Number of pixels whose colour bytes differ between rows 0..rows-1, columns
// 0..cols-1 of two pages (pixels outside a page count as white).
long CountColourDifferences(const Bmp* a, const Bmp* b, int cols, int rows);
