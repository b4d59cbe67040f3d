// System information and folders: texts about the machine, the account and an error
// code for the log; the folders of the running program, of a loaded library and of the
// product's application data; the version record of a file; usage figures; and the
// desktop services of the old platform, which report "not available" here.
#pragma once
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#include <mutex>

#include "common/process_control.h"

// A module is named by any address inside it (a function or a variable of the shared
// library); null names the process's program file.
typedef const void* ModuleHandle;

// ---- texts for the log -------------------------------------------------------------
// Each writes "%s\n" of its text to stream when one is given, else logs it (see the
// routine); and copies its buffer text, bounded, into buf when buf and size are given.
// When the machine does not tell, nothing is output and buf is left alone.

// "CPU: <name>", or "CPU: <count> x <name>" for several processors (count at most 64),
// plus " (virtualized)" under a hypervisor. Logged as the text itself.
void SystemCpuText(FILE* stream, char* buf, size_t size);
// The operating system's name and, in brackets, its kernel release. Logged as
// "running on %s".
void SystemOsText(FILE* stream, char* buf, size_t size);
// Stream line "<computer>\<user>", logged as "logged in as %s\%s", buffer text
// "User: %s\%s".
void SystemUserText(FILE* stream, char* buf, size_t size);

// ---- error texts -----------------------------------------------------------------

// The English text of a Windows error code (a 0x8007xxxx result takes the text of its
// low 16 bits) copied, bounded, into buf; the empty text for a code without one.
// Returns buf; null when buf is null.
char* SystemErrorText(uint32_t code, char* buf, size_t size);
// Logs "<prefix> <code> <text>" with the code in decimal up to 0x80000000 and as eight
// hexadecimal digits above; a code without a text ends the line (no trailing blank).
void LogSystemError(const char* prefix, uint32_t code);
// The same line with the given text in place of the code's own (null or empty: none).
void LogSystemErrorText(const char* prefix, uint32_t code, const char* text);

// ---- folders and files -----------------------------------------------------------

// The folder of the module's file with a trailing '/'. 1, or 0 (buf emptied) when the
// file name cannot be had or the folder does not fit.
int ModuleFolder(ModuleHandle module, char* buf, size_t size);
// The file name of the module (its path behind the last '/'). 1, or 0 (buf emptied) when
// it cannot be had or does not fit.
int ModuleFileName(ModuleHandle module, char* buf, size_t size);

enum {
  AppDataModeCommon = 1,  // the product folder in the common application data
  AppDataModeUser = 2,    // the product folder in the user's application data
};
// The product folder with a trailing '/': the user's (mode 2) or the common one (any
// other mode; mode 0 first takes the log mode of LogGetMode). Created with its parents
// when missing. 1, or 0 (buf emptied when given) when buf or size is missing, the
// folder does not fit, or it cannot be created.
int AppDataFolder(char* buf, size_t size, int mode);
// AppDataFolder in its common mode.
int CommonAppDataFolder(char* buf, size_t size);
// The user's own state folder with a trailing '/' (created with its parents when
// missing): where a log goes when the application data cannot take it, rather than a
// system folder such as the program's. 1, or 0 with buf emptied.
int UserStateFolder(char* buf, size_t size);

// The upper 32 bits of the file version and of the product version from the version
// record of the file (an ELF section of its own, read without loading the file; see
// common/version_record.h). Outs may be null. 1; or 0 with the outs untouched when the
// file cannot be read or carries no whole record.
int FileGetVersion(const char* path, uint32_t* fileVersion, uint32_t* productVersion);
// As FileGetVersion, with the upper and lower 32 bits of both versions.
int FileGetVersionFull(const char* path, uint32_t* fileHigh, uint32_t* fileLow, uint32_t* productHigh,
                       uint32_t* productLow);

// ---- console -----------------------------------------------------------------------

// Nonzero: makes standard output line-buffered with an 8192-byte buffer, for tools
// that report progress; 1 (0 when the buffer cannot be set). 0: a process cannot give
// up its terminal here: 0 with the last error "not supported".
int ConsoleSwitch(int on);

// ---- waiting on a lock -------------------------------------------------------------

// Takes the lock, polling every 100 ms. 1 holding it; 0 without it once seconds have
// passed, after logging "system error: can't acquire semaphore after %d seconds".
int CriticalSectionWait(std::recursive_timed_mutex* section, int seconds);
// As CriticalSectionWait; the time-out logs
// "warning: forced to wait more than %d seconds in module %s, l.%u".
int CriticalSectionWaitAt(std::recursive_timed_mutex* section, int seconds, const char* module,
                          unsigned line);

// ---- usage and machine ---------------------------------------------------------------

// Percent of one processor that this process used since the previous call, 0 to 99;
// 0 on the first call; the previous result again when no time has passed.
unsigned ProcessCpuUsage();
// The resident set size of the process in bytes; 0 when it cannot be read.
uint64_t ProcessMemoryUsage();
// Minutes to add to local time to get UTC now (daylight saving included); 0 when the
// zone cannot be read.
int TimeZoneBias();
// The kernel's major version x 256 + minor version, read once.
unsigned WindowsVersion();
// The processor architecture code of the machine in the old platform's numbers
// (0 x86, 5 ARM, 9 x86-64, 12 ARM64, 0xFFFF unknown).
uint16_t NativeProcessorArchitecture();
// 1 when the processor reports a hypervisor, else 0.
int CpuIsVirtualized();

// ---- desktop ---------------------------------------------------------------------------
// A server process here has no desktop, clipboard, window messages or themes: these
// give their "missing" result every time.

// 0 (no clipboard).
int ClipboardSetText(const char* text);
// 0 (no window message filter).
int AllowWindowMessage(void* window, unsigned message, unsigned action);
// 0 (no shutdown block).
int ShutdownBlockReason(void* window, const char* reason);
// 0 (no desktop composition).
int DwmCompositionEnabled();
// E_ACCESSDENIED (0x80070005): no theme service.
int32_t WindowSetTheme(void* window, const char16_t* subAppName, const char16_t* subIdList);
// The low 32 bits of the size of the memory object behind the descriptor; 0 on failure.
uint32_t SectionSize(int descriptor);
// "<computer>\<user>" in buf (size in characters); the buffer is emptied first. 1, or 0
// for a missing buffer or size or when the name does not fit.
int GetUserSamName(char* buf, size_t size);
int GetUserSamNameW(char16_t* buf, size_t size);
