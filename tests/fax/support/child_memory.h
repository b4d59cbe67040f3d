// Peak memory of a piece of work, measured in a forked child: the child's largest
// resident size beyond what it held when it started.
#pragma once
#include <functional>

// The sanitizers keep shadow memory beside what a program takes (ThreadSanitizer's
// counts as resident many times over) and reserve address space at the start.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitizerShadow = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool kSanitizerShadow = true;
#else
constexpr bool kSanitizerShadow = false;
#endif
#else
constexpr bool kSanitizerShadow = false;
#endif
#if defined(__SANITIZE_THREAD__)
constexpr long kShadowFactor = 8;
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
constexpr long kShadowFactor = 8;
#else
constexpr long kShadowFactor = 1;
#endif
#else
constexpr long kShadowFactor = 1;
#endif

struct ChildRun {
  int exitCode = -1;  // body's result; -1 when the child did not exit by itself
  long addedKiB = 0;  // the child's largest resident size beyond what it started with (KiB)
};

// This process's resident size now, KiB (a forked child starts with it).
long ResidentKiB();
// Runs body in a child process (its address space limited to limitMiB when above 0).
ChildRun RunInChild(const std::function<int()>& body, long limitMiB = 0);
