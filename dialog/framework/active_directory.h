// Directory contacts through the host's directory slots: the process-wide map from
// contact column to directory attribute (table ad_attributes, loaded once by the first
// directory operation of the process), a contact read by its SID, and a search by the
// attribute that stands for a contact column.
#pragma once
#include <stdint.h>

#include "dialog/framework/contacts.h"
#include "dialog/framework/dialog_context.h"

// Directory attribute that holds an object's SID text.
constexpr const char* AdObjectSidAttribute = "objectSid";
// Size of one SID text in the host's search answer.
constexpr int32_t AdSidTextSize = 84;

// Loads the attribute map on the first call of the process (one attempt only, however
// many threads call at once; the others wait for it). 1 when the map is ready or was
// attempted before; 0 when this first attempt's query failed (the map then stays
// empty for the life of the process).
int32_t AdAttributeMapLoad(DialogContext* ctx);
// The directory attribute mapped to the contact column (exact case), or the empty
// text when the column is not mapped or the map is not loaded.
const char* AdAttributeName(const char* column);
// Fills out from the directory object of the SID: userid and contactid from
// objectSid, the name, number and e-mail fields from their mapped attributes (a field
// whose attribute cannot be read keeps what it held), visible and used 1. parentid,
// away and deny_msg are not touched. 1 when filled; 0 when the map cannot be loaded or
// the directory does not know the SID.
int32_t DirectoryContact(DialogContext* ctx, ContactRecord* out, const char* sid);
// Fills up to capacity slots with the directory contacts whose attribute mapped to the
// contact column equals value, each slot cleared first. Returns the count; 0 for an
// unmapped column, a capacity below 1 or no match.
int32_t DirectoryContactSearch(DialogContext* ctx, ContactRecord* contacts, int32_t capacity,
                               const char* column, const char* value);
