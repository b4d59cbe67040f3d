// Test support: a page array as the readers hand it out, released at the end of scope.
#pragma once
#include <stdlib.h>

#include "fax/bmp.h"

struct PageArray {
  Bmp* array = nullptr;
  int count = 0;
  PageArray() = default;
  PageArray(const PageArray&) = delete;
  PageArray& operator=(const PageArray&) = delete;
  ~PageArray() {
    for (int i = 0; i < count; ++i) BmpFree(&array[i]);
    free(array);
  }
};
