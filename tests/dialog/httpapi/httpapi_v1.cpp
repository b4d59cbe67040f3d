// A stand-in HTTP server interface library of the first version.
extern "C" __attribute__((visibility("default"))) unsigned long HttpInitialize() { return 0; }
