// The product version that the fax writers put into their files, and its text form
// "ORVADM 3.0.20-26" (the Software tag of TIFF pages, the Software text of PNG files).
#pragma once
#include <stddef.h>

constexpr int ProductVersion[4] = {3, 0, 20, 26};

// Writes "ORVADM %d.%d.%d-%d" of ProductVersion into text (size bytes with the
// terminator, cut to fit).
void ProductSoftwareText(char* text, size_t size);
