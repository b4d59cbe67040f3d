// The voice mailbox's fixed values in one place: prompt labels and the pauses that
// follow them, pause items, keys, limits, settings with their defaults, log results and
// the names of greeting recordings.
#pragma once
#include <stddef.h>
#include <stdint.h>

// ---- settings (table config) and their defaults ------------------------------------

constexpr const char* AnswerTimeoutLabel = "answerphone_timeout";        // seconds
constexpr const char* AnswerEndTimeoutLabel = "answerphone_endtimeout";  // seconds
constexpr const char* AnswerMaxTimeLabel = "answerphone_maxtime";        // seconds
constexpr const char* AnswerVolumeLabel = "prompt_volume";               // percent
constexpr const char* AnswerNumberPrefixLabel = "number_prefix";
constexpr const char* AnswerIgnorePrefixLabel = "ignore_prefix";
enum : int32_t {
  AnswerTimeoutDefault = 8,
  AnswerEndTimeoutDefault = 3,
  AnswerMaxTimeDefault = 60,
  AnswerMaxGreetingSeconds = 60,  // fixed: the longest greeting
  AnswerVolumeDefault = 100,
};
// Sizes of the two prefix settings, terminator included.
constexpr size_t AnswerNumberPrefixSize = 16;
constexpr size_t AnswerIgnorePrefixSize = 128;

// ---- working memory -------------------------------------------------------------------

enum : int32_t {
  AnswerMaxContacts = 64,
  AnswerMaxMessages = 64,
};
constexpr size_t AnswerNumberSize = 128;  // a mailbox number, terminator included

// ---- limits -------------------------------------------------------------------------

enum : int32_t {
  AnswerMenuFailureLimit = 5,    // passes without a valid choice in any menu
  AnswerPinFailureLimit = 5,     // PIN entries in a row that find no mailbox
  AnswerPinTimeoutLimit = 3,     // key time-outs within one PIN entry
  AnswerPinMaxDigits = 15,       // keys kept of one PIN entry
  AnswerNewPinModulus = 100000,  // a new PIN is below this number
  AnswerNewPinAttempts = 100,    // draws before NewPin gives up
  AnswerCountSpokenMax = 59,     // message counts above this are said as "more than 59"
};
constexpr const char* AnswerCountSpokenMaxText = "59";

// ---- waits (milliseconds) -------------------------------------------------------------

enum : int32_t {
  AnswerKeyWaitMs = 10000,          // menus and the PIN entry
  AnswerKeyWaitOutputMs = 0,        // as long as the queued output lasts
  AnswerAfterKeyMs = 1500,          // pause before a received key is acted on
  AnswerHangUpDelayMs = 2000,       // pause before hanging up
  AnswerSecondsPerDay = 86400,
};

// ---- pause items -----------------------------------------------------------------------

constexpr const char* AnswerPause100 = "@100";
constexpr const char* AnswerPause500 = "@500";
constexpr const char* AnswerPause700 = "@700";
constexpr const char* AnswerPause1000 = "@1000";
constexpr const char* AnswerPause10000 = "@10000";

// ---- prompt labels and the pauses after them ------------------------------------------

// Pauses after prompts, in milliseconds.
enum : int32_t {
  AnswerNoPause = 0,
  AnswerPauseShort = 100,
  AnswerPauseChoice = 200,
  AnswerPauseHalf = 500,
  AnswerPauseLong = 1000,
  AnswerPauseInvalidMessageKey = 2000,
};

constexpr const char* PromptCantHelpYou = "p_canthelpyou";
constexpr const char* PromptBye = "p_bye";
constexpr const char* PromptThankYou = "p_thankyou";
constexpr const char* PromptToday = "p_today";
constexpr const char* PromptYesterday = "p_yesterday";
constexpr const char* PromptDen = "p_den";
constexpr const char* PromptAtTime = "p_attime";
constexpr const char* PromptClock = "p_clock";

// Message taking.
constexpr const char* PromptThisIsMailboxOf = "p_ab_thisismailboxof";
constexpr const char* PromptThisIsMailboxOfNumber = "p_ab_thisismailboxofnr";
constexpr const char* PromptNoOneHere = "p_ab_noonehere";
constexpr const char* PromptLeaveYourMessage = "p_ab_leaveyourmsg";
constexpr const char* PromptMessageBeep = "p_ab_msgbeep";

// Login.
constexpr const char* PromptIAmTheMailbox = "p_ab_iamthemailbox";
constexpr const char* PromptEnterPin = "p_ab_enter_pin";
constexpr const char* PromptEnterPinMore = "p_ab_enter_pin_more";
constexpr const char* PromptPinNotFound = "p_ab_pin_not_found";

// Message list and message menu.
constexpr const char* PromptSetRedirect = "p_ab_setredirect";
constexpr const char* PromptNoMessages = "p_ab_nomsg";
constexpr const char* PromptYouHaveOneMessage = "p_ab_youhaveonemsg";
constexpr const char* PromptNowPlayingOneMessage = "p_ab_nowplaying1msg";
constexpr const char* PromptYouHave = "p_ab_youhave";
constexpr const char* PromptMoreThan = "p_ab_more_than";
constexpr const char* PromptNewMessages = "p_ab_newmsg";
constexpr const char* PromptNowPlayingMessages = "p_ab_nowplayingmsg";
constexpr const char* PromptNextMessage = "p_ab_nextmsg";
constexpr const char* PromptReceived = "p_ab_received";
constexpr const char* PromptMessageAgain = "p_ab_msg_again";
constexpr const char* PromptMessageSave = "p_ab_msg_save";
constexpr const char* PromptMessageNext = "p_ab_msg_next";
constexpr const char* PromptMessageSaved = "p_ab_msg_saved";

// Menus.
constexpr const char* PromptPress0 = "p_ab_press0";
constexpr const char* PromptPress1 = "p_ab_press1";
constexpr const char* PromptPress2 = "p_ab_press2";
constexpr const char* PromptPress3 = "p_ab_press3";
constexpr const char* PromptReturnToMain = "p_ab_returntomain";
constexpr const char* PromptInvalidChoice = "p_ab_invalidchoice";
constexpr const char* PromptMainMenu = "p_ab_mainmenu";
constexpr const char* PromptHearOrChangePin = "p_ab_hearorchangepin";
constexpr const char* PromptHearOrChangeGreeting = "p_ab_hearorchangegreeting";
constexpr const char* PromptRecordGreeting = "p_ab_recordgreeting";
constexpr const char* PromptRelogin = "p_ab_relogin";
constexpr const char* PromptHangUpIfYouWant = "p_ab_hangupifyouwant";

// PIN menu.
constexpr const char* PromptYourNewPinIs = "p_ab_yournewpinis";
constexpr const char* PromptYourPinIs = "p_ab_yourpinis";
constexpr const char* PromptChangePin = "p_ab_changepin";
constexpr const char* PromptHearPinAgain = "p_ab_hearpinagain";

// Greeting menu.
constexpr const char* PromptChangeGreeting = "p_ab_changegreeting";
constexpr const char* PromptHearGreeting = "p_ab_heargreeting";
constexpr const char* PromptRecordGreeting2 = "p_ab_recordgreeting2";
constexpr const char* PromptSayGreeting = "p_ab_saygreeting";
constexpr const char* PromptGreetingWasRecorded = "p_ab_greetingwasrecorded";
constexpr const char* PromptPlayGreeting = "p_ab_playgreeting";

// ---- call log --------------------------------------------------------------------------

constexpr const char* AnswerResultMessage = "Anrufbeantworter";  // a caller reached a mailbox
constexpr const char* AnswerResultLogin = "AB-Abfrage";          // an owner logged in
constexpr const char* AnswerAdministratorName = "(Administrator)";
constexpr const char* AnswerMessageExtension = "wav";  // media kind of the listed messages

// ---- recordings ------------------------------------------------------------------------

constexpr const char* AnswerGreetingPrefix = "greeting_";
constexpr const char* AnswerRecordFolder = "/record/";
constexpr const char* AnswerRecordingExtension = ".pcm";
// Trimmed greetings shorter than one second (kVoiceBytesPerSecond) are thrown away.
// Silence threshold for trimming a greeting: the installation's default.
enum : int16_t { AnswerSilenceThresholdDefault = -1 };
