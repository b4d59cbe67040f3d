// A contact's name as shown in the call log and in mails, and its two spoken forms
// (full name, salutation form) with pronunciations from table soundslike.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include "dialog/framework/contacts.h"
#include "dialog/framework/dialog_context.h"

// Pauses played after a spoken name.
constexpr const char* ContactNamePauseItem = "@100";
constexpr const char* ContactFormalNamePauseItem = "@200";
// Longest spoken name text, terminator excluded, and longest pronounced word.
constexpr size_t ContactSpokenTextMax = 1023;
constexpr size_t ContactSpokenWordMax = 255;

// Writes "title1 firstname1 lastname1" and lastname2 joined by "-" for a person
// (gender herr or frau) or a space otherwise, leaving out empty parts, cut to size.
// Returns out; NULL when out is NULL, size is 0 or contact is NULL (out then empty).
char* ContactDisplayName(DialogContext* ctx, const ContactRecord* contact, char* out,
                         size_t size);
// Speaks title, first names, last names and department, then ContactNamePauseItem.
// Returns Play's result for the pause; 0 for a NULL contact.
int32_t SayContactName(DialogContext* ctx, const ContactRecord* contact);
// Speaks the salutation, the title (or, without salutation, the first name) and the
// last names, then ContactFormalNamePauseItem. Returns Play's result for the pause.
int32_t SayContactFormalName(DialogContext* ctx, const ContactRecord* contact);
// Speaks both forms of every used contact once, in order of lastname1, so that the
// host has them ready; logs "generated all prompts in %d ms".
void PrerenderContactNames(DialogContext* ctx);
