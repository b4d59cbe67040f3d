// Helpers shared by the fax document routines: releasing page arrays.
#include "fax/fax_pages.h"

#include <stdlib.h>

void FaxPagesFree(Bmp* pages, int count) {
  if (!pages) return;
  for (int i = 0; i < count; ++i) BmpFree(&pages[i]);
  free(pages);
}
