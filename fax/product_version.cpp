// The product version text of the fax writers.
#include "fax/product_version.h"

#include <stdio.h>

void ProductSoftwareText(char* text, size_t size) {
  if (!text || size == 0) return;
  snprintf(text, size, "ORVADM %d.%d.%d-%d", ProductVersion[0], ProductVersion[1], ProductVersion[2], ProductVersion[3]);
}
