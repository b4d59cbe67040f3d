// Test support for pirsak: small fax TIFF files, the exact answer pages, and (for the
// in-process tests) a run of PirsakMain with its standard streams caught.
#pragma once
#include <string>
#include <vector>

// Writes a black-and-white TIFF of pages fax-wide pages with a few black bars each;
// true on success.
bool WriteFaxTiff(const std::string& path, int pages);

// The answers pirsak writes, byte for byte.
std::string ErrorPageText(const std::string& message);
std::string SuccessPageText();
