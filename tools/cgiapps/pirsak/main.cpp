// pirsak's entry: the whole run lives in PirsakMain, so that tests can drive it.
#include "tools/cgiapps/pirsak/pirsak.h"
#include "tools/cgiapps/pirsak/pirsak_termination.h"

int main() {
  PirsakCatchTermination();
  return PirsakMain();
}
