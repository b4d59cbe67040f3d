// Per-thread component apartment state, the Linux stand-in for starting and ending COM
// on a thread: a thread is in no apartment, a single-threaded one or the multi-threaded
// one; asking for the other kind answers RPC_E_CHANGED_MODE and keeps the thread's mode.
#pragma once
#include <stdint.h>

typedef int32_t HResult;

constexpr HResult kSOk = 0;
constexpr HResult kSFalse = 1;
constexpr HResult kEFail = static_cast<HResult>(0x80004005u);
constexpr HResult kEOutOfMemory = static_cast<HResult>(0x8007000Eu);
constexpr HResult kEAccessDenied = static_cast<HResult>(0x80070005u);
constexpr HResult kEInvalidArg = static_cast<HResult>(0x80070057u);
constexpr HResult kRpcEChangedMode = static_cast<HResult>(0x80010106u);
constexpr HResult kCoENotInitialized = static_cast<HResult>(0x800401F0u);
constexpr HResult kRegDbEClassNotReg = static_cast<HResult>(0x80040154u);

inline bool HResultSucceeded(HResult hr) { return hr >= 0; }

enum : uint32_t {
  ComInitMultiThreaded = 0x0,
  ComInitApartmentThreaded = 0x2,
  ComInitDisableOle1Dde = 0x4,
};

// S_OK for the first start on the thread, S_FALSE for a repeated start in the same
// mode (each success needs its own end), RPC_E_CHANGED_MODE for the other mode.
HResult PlatformComInitialize(uint32_t flags);
// Ends one successful start; the thread leaves its apartment after the last one.
void PlatformComUninitialize();
// 0 outside any apartment, else ComInitApartmentThreaded or 1 for multi-threaded.
int PlatformComMode();
