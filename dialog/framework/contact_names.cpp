// Display and spoken names of a contact.
#include "dialog/framework/contact_names.h"

#include <string>

#include "common/log.h"
#include "common/strings.h"
#include "dialog/framework/db_cursor.h"
#include "dialog/framework/db_text.h"
#include "dialog/framework/prompts.h"
#include "platform/clock.h"

namespace {

// A spoken text built word by word, cut at ContactSpokenTextMax characters.
struct SpokenText {
  char text[ContactSpokenTextMax + 1] = "";
  void Add(const char* part) { StrLCat(text, part, sizeof text); }
};

// The word's pronunciation from table soundslike, or the word (cut to
// ContactSpokenWordMax characters) when it has none.
void AddPronounced(DialogContext* ctx, SpokenText* spoken, const char* word) {
  // The lookup gets a writable copy because it puts the pronunciation in place of the word; the
  // contact's own field stays unchanged.
  char buffer[ContactSpokenWordMax + 1];
  StrLCopy(buffer, word, sizeof buffer);
  PronunciationLookup(ctx, buffer, sizeof buffer);
  spoken->Add(buffer);
}

int IsPerson(const ContactRecord* contact) {
  return DbTextEqualNoCase(contact->gender, "herr") || DbTextEqualNoCase(contact->gender, "frau");
}

// Both spoken forms end here. The result of playing the name is dropped, so a caller learns only
// how the pause went.
int32_t PlayWithPause(DialogContext* ctx, const SpokenText& spoken, const char* pause) {
  ctx->Play(ctx, spoken.text);
  return ctx->Play(ctx, pause);
}

}  // namespace

char* ContactDisplayName(DialogContext*, const ContactRecord* contact, char* out, size_t size) {
  if (!out || size == 0) return nullptr;
  // StrLCat appends to what is there, so out must hold a terminated text before the first part is
  // added.
  out[0] = 0;
  if (!contact) return nullptr;
  if (contact->title1[0]) {
    StrLCat(out, contact->title1, size);
    StrLCat(out, " ", size);
  }
  if (contact->firstname1[0]) {
    StrLCat(out, contact->firstname1, size);
    StrLCat(out, " ", size);
  }
  StrLCat(out, contact->lastname1, size);
  if (contact->lastname2[0]) {
    StrLCat(out, IsPerson(contact) ? "-" : " ", size);
    StrLCat(out, contact->lastname2, size);
  }
  return out;
}

int32_t SayContactName(DialogContext* ctx, const ContactRecord* contact) {
  if (!contact) return 0;
  SpokenText spoken;
  // The title is added as stored, without a pronunciation lookup. The names and the department
  // each get their own lookup.
  if (contact->title1[0]) {
    spoken.Add(contact->title1);
    spoken.Add(" ");
  }
  if (contact->firstname1[0]) {
    AddPronounced(ctx, &spoken, contact->firstname1);
    spoken.Add(" ");
    // A second first name is spoken only after a first one.
    if (contact->firstname2[0]) {
      AddPronounced(ctx, &spoken, contact->firstname2);
      spoken.Add(" ");
    }
  }
  if (contact->lastname1[0]) {
    AddPronounced(ctx, &spoken, contact->lastname1);
    if (contact->lastname2[0]) {
      spoken.Add(" ");
      AddPronounced(ctx, &spoken, contact->lastname2);
    }
  }
  if (contact->department[0]) {
    spoken.Add(", ");
    AddPronounced(ctx, &spoken, contact->department);
    spoken.Add(" ");
  }
  return PlayWithPause(ctx, spoken, ContactNamePauseItem);
}

int32_t SayContactFormalName(DialogContext* ctx, const ContactRecord* contact) {
  if (!contact) return 0;
  SpokenText spoken;
  // The gender text itself is the spoken salutation, and soundslike can replace it like a name.
  if (contact->gender[0]) {
    AddPronounced(ctx, &spoken, contact->gender);
    spoken.Add(" ");
  }
  // The first name is a last resort: with gender "frau" and no title only the last names follow,
  // while without gender and title the first name leads.
  if (contact->title1[0]) {
    spoken.Add(contact->title1);
    spoken.Add(" ");
  } else if (!contact->gender[0] && contact->firstname1[0]) {
    AddPronounced(ctx, &spoken, contact->firstname1);
    spoken.Add(" ");
  }
  if (contact->lastname1[0]) {
    AddPronounced(ctx, &spoken, contact->lastname1);
    spoken.Add(" ");
    if (contact->lastname2[0]) {
      AddPronounced(ctx, &spoken, contact->lastname2);
      spoken.Add(" ");
    }
  }
  return PlayWithPause(ctx, spoken, ContactFormalNamePauseItem);
}

void PrerenderContactNames(DialogContext* ctx) {
  uint32_t start = PlatformTickCount();
  {
    // Reads ids only and does not filter; ContactById below skips contacts not in use and sends
    // SID ids to the directory.
    DbCursorScope rows(ctx, "SELECT [contactid] FROM [contact] ORDER BY [lastname1]");
    while (rows.Fetch()) {
      const char* id = rows.Text("contactid");
      if (DbTextEmpty(id)) continue;
      // The text comes from the open cursor, and the calls below run further queries, so the id is
      // copied first.
      std::string idCopy = id;
      ContactRecord contact;
      if (!ContactById(ctx, &contact, idCopy.c_str())) continue;
      SayContactName(ctx, &contact);
      SayContactFormalName(ctx, &contact);
    }
  }
  // Unsigned subtraction stays right when the tick counter wraps: from 0xFFFFFFF0 to 0x10 gives 32
  // ms.
  LogPrintf("generated all prompts in %d ms", static_cast<int>(PlatformTickCount() - start));
}
