// Every prompt label, pause, setting label, row text and log format of the call-through
// dialog in one place. Row texts are Latin-1 bytes and go into table logfile as they are.
#pragma once
#include <stdint.h>

// ---- settings (table config) --------------------------------------------------------
constexpr const char* MervolaVolumeLabel = "prompt_volume";
constexpr const char* MervolaConnectTimeoutLabel = "connsetup_timeout";
constexpr const char* MervolaPinLabel = "mervola_pin";
constexpr const char* MervolaAutoEntryLabel = "mervola_autoentry";
constexpr const char* MervolaCopyTargetLabel = "mervola_copytarget";
enum : int32_t {
  MervolaDefaultVolume = 100,         // percent, when prompt_volume is missing
  MervolaDefaultConnectTimeout = 20,  // when connsetup_timeout is missing
};

// ---- sizes ---------------------------------------------------------------------------
enum : int32_t {
  MervolaPinSize = 16,         // mervola_pin and a PIN entry, terminator included
  MervolaTargetSize = 128,     // a target number, terminator included
  MervolaCauseTextSize = 32,   // "Verbindungsfehler (%04x)"
  MervolaPinAttempts = 3,      // wrong PIN entries before the dialog ends
  MervolaCallbackDials = 3,    // attempts to reach the caller of a callback
  MervolaKeyTimeouts = 4,      // key time-outs in a row before the dialog ends
};

// ---- waits (milliseconds) ----------------------------------------------------------------
enum : int32_t {
  MervolaKeyWaitMs = 15000,            // GetKey
  MervolaCallbackFirstDialMs = 5000,   // before the first callback dial
  MervolaCallbackRetryMs = 10000,      // after each failed callback dial
  MervolaAfterEntryMs = 1500,          // after a key entry or a target taken without keys
  MervolaAfterConnectMs = 2000,        // after a connection is made, or the redirect gave up
  MervolaAfterFailedConnectMs = 1000,  // after a failed connection
};

// ---- Play items: pauses, and the pause that PlayPrompt adds after a prompt ------------
constexpr const char* MervolaPauseIncoming = "@700";
constexpr const char* MervolaPauseCallback = "@1500";
constexpr const char* MervolaPauseShort = "@500";
constexpr const char* MervolaPauseBeforeEntry = "@1000";
enum : int32_t {
  MervolaPromptPause = 500,
  MervolaByePause = 1000,
};

// ---- prompt labels --------------------------------------------------------------------
constexpr const char* PromptHelloCallthrough = "p_hello_callthrough";
constexpr const char* PromptHelloCallback = "p_hello_callback";
constexpr const char* PromptSystemDown = "p_system_down";
constexpr const char* PromptSystemDenied = "p_system_denied";
constexpr const char* PromptPinWrong = "p_pin_wrong";
constexpr const char* PromptBye = "p_bye";
constexpr const char* PromptCantHelpYou = "p_canthelpyou";
constexpr const char* PromptEnterPhone = "p_enter_phone";
constexpr const char* PromptEnterPin = "p_enter_pin";
constexpr const char* PromptRedial = "p_redial";
constexpr const char* PromptCallbackOff = "p_callback_off";
constexpr const char* PromptCallbackOn = "p_callback_on";
constexpr const char* PromptNumberCleared = "p_nr_cleared";
constexpr const char* PromptNoDigits = "p_no_digits_entered";
constexpr const char* PromptChoiceDenied = "p_choice_denied";
constexpr const char* PromptChoiceForbidden = "p_choice_forbidden";
constexpr const char* PromptNextNoCallback = "p_next_no_callback";
constexpr const char* PromptNextCallback = "p_next_callback";
constexpr const char* PromptPhoneForbidden = "p_phonenr_forbidden";
constexpr const char* PromptConnecting = "p_connecting";
constexpr const char* PromptCallFailed = "p_callfailed";
constexpr const char* PromptOtherPhone = "p_other_phonenr";
constexpr const char* PromptNoAnswer = "p_noanswer";
constexpr const char* PromptBusy = "p_busy";
constexpr const char* PromptNoPhone = "p_nophone";
constexpr const char* PromptNumberWrong = "p_numberwrong";
constexpr const char* PromptNoFreeLine = "p_nofreeline";

// ---- keys and targets -------------------------------------------------------------------
enum : char {
  MervolaKeyEnd = '#',
  MervolaKeyClear = '*',
};
constexpr const char* MervolaTargetCallbackOff = "1";
constexpr const char* MervolaTargetCallbackOn = "2";
// The stored exec_callback text that switches callback on; off is the empty text.
constexpr const char* MervolaExecCallbackOnText = "1";
// The presented number that stands for the caller's own number (case ignored).
constexpr const char* MervolaPresentRemote = "remote";

// ---- row texts (table logfile, column result) -----------------------------------------
constexpr const char* MervolaRowIncoming = "Mervola (eingehend)";
constexpr const char* MervolaRowCallback = "Mervola (ausgehend)";
constexpr const char* MervolaRowCallbackFailed = "R\xFC" "ckruf fehlgeschlagen";
constexpr const char* MervolaRowNoTemplate = "DB-Fehler: mervola.* fehlt";
constexpr const char* MervolaRowUnknownCaller = "Anrufende Nummer unbekannt";
constexpr const char* MervolaRowPinWrong = "Zugangsnummer falsch";
constexpr const char* MervolaRowTargetForbidden = "Durchwahl nicht erlaubt";
#define MERVOLA_ROW_CONNECT_FAILED "Durchwahl fehlgeschlagen (%04x)"
#define MERVOLA_ROW_CONNECT_ERROR "Verbindungsfehler (%04x)"

// ---- log lines (the first %s is the line name) ------------------------------------------
#define MERVOLA_LOG_PRESENT_CALLER "%s: displaying callers number to called party"
#define MERVOLA_LOG_PRESENT_GIVEN "%s: displaying %s to called party"
#define MERVOLA_LOG_PRESENT_DEFAULT "%s: displaying default number to called party"
#define MERVOLA_LOG_CONNECT "%s: %s from %s to %s"
#define MERVOLA_LOG_REDIRECT "%s: redirect %s to %s"
constexpr const char* MervolaKindCallthrough = "Callthrough";
constexpr const char* MervolaKindCallback = "Callback";
