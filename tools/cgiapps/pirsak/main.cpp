// pirsak's entry: the whole run lives in PirsakMain, so that tests can drive it.
#include "tools/cgiapps/pirsak/pirsak.h"

int main() { return PirsakMain(); }
