// A stand-in HTTP server interface library with the version 2.0 call.
extern "C" __attribute__((visibility("default"))) unsigned long HttpSetUrlGroupProperty() { return 0; }
extern "C" __attribute__((visibility("default"))) unsigned long HttpInitialize() { return 0; }
