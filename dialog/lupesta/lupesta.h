// The fax reception module's own routines and texts: finding the contacts a fax call is
// for, the announcement and recording of a voice call to a fax number, waiting out a
// fax transfer and judging how it ended.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include "dialog/framework/contacts.h"
#include "dialog/framework/dialog_context.h"

// Contacts a call can be for: the arrays that StartRequest and Start keep on the stack.
constexpr int32_t LupestaMaxContacts = 64;

// Milliseconds between two stamps of AliveTime while the host receives the fax, and of
// the pause before Start returns.
constexpr uint32_t LupestaAlivePeriodMs = 500;
constexpr uint32_t LupestaFinalPauseMs = 2000;

// The voice call's recording and announcement.
constexpr const char* LupestaRecordPathFormat = "/record/faxlog_%08x_(%s).pcm";
constexpr const char* LupestaAnnouncementLead = "@10000";
constexpr int LupestaAnnouncementRounds = 10;
constexpr const char* LupestaAnnouncementGroup[] = {
    "Dies ist eine Faxnummer.",
    "@1000",
    "Falls sie ein Fax versenden m\xF6" "chten, dann starten sie bitte jetzt die \xDC" "bertragung.",
    "@10000",
};

// Fills contacts (size bytes, room for size / sizeof(ContactRecord) records) with the
// contacts the call is for: those whose fax number, else whose internal number, is the
// redirecting number; when there are none, those whose fax number is the called number.
// Each found contact's phone_int becomes the number that matched. Returns the count
// (0 when nothing matched or a lookup failed).
int32_t MatchFaxContacts(DialogContext* ctx, ContactRecord* contacts, size_t size);

// A voice call to a fax number: starts recording it under "/record/" (named by the
// current time and the caller's number made safe for a file name) and plays the
// announcement. The recording is left running; the host ends it with the call.
void LupestaVoiceCall(DialogContext* ctx);

// A fax call for count contacts: stamps AliveTime every LupestaAlivePeriodMs until
// AbortFlag is set, then stores the fax for the contacts unless the end cause says the
// transfer failed.
void LupestaFaxCall(DialogContext* ctx, const ContactRecord* contacts, int32_t count);

// 1 when the low 16 bits of the end cause are one of the normal ends of a transfer.
int LupestaIsNormalEnd(int32_t cause);
// 1 when the remote side ended the transfer early (the whole value compared).
int LupestaIsEarlyRemoteEnd(int32_t cause);
