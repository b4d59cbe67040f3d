// A test module for the stand-in host: CalledNumber picks what the dialog does, some
// of it deliberately wrong (host bytes written, cursors leaked or closed twice, host
// slots called), and PresentedNumber carries what it saw back to the test.
#include <stdio.h>
#include <string.h>

#include <string>

#include "dialog/framework/abort_flag.h"
#include "dialog/framework/module_frame.h"
#include "dialog/framework/prompts.h"
#include "platform/clock.h"

// Runs one small scripted dialog per call and hands the outcome back as text. StartRequest decides
// whether the module takes a request; Start then handles a pending request through RunRequest or
// compares CalledNumber with the scenario names in turn. Scenarios with something to tell format
// it and pass it to Report, which leaves it in PresentedNumber. An unknown name does nothing, and
// Start returns 0 on every path that reaches its end.
ORVA_DIALOG_MODULE_INFO("Probe", 0x1234)

int32_t StartRequest(DialogContext* ctx) { return strcmp(ctx->CalledNumber, "not-mine") == 0 ? StartRequestNotMine : StartRequestTake; }

namespace {

// Text longer than the field is cut to fit and still terminated.
void Report(DialogContext* ctx, const char* text) { snprintf(ctx->PresentedNumber, sizeof ctx->PresentedNumber, "%s", text); }

bool Is(DialogContext* ctx, const char* what) { return strcmp(ctx->CalledNumber, what) == 0; }

void RunRequest(DialogContext* ctx) {
  JobRequest* r = ctx->Request;
  r->status = (r->options & JobOptionSendQueuedNow) ? 250 : 450;
  // The new job's target is "queued", not "hand-on", so running this function on it starts no
  // further job.
  if (strcmp(r->targetId, "hand-on") == 0) {
    auto* job = static_cast<JobRequest*>(ctx->Alloc(static_cast<int32_t>(sizeof(JobRequest))));
    job->version = 32;
    snprintf(job->guid, sizeof job->guid, "%s", "{job-1}");
    snprintf(job->targetId, sizeof job->targetId, "%s", "queued");
    job->options = JobOptionQueue;
    ctx->StartModule("probe", "probe.zrd", job);
  }
}

}  // namespace

int32_t Start(DialogContext* ctx) {
  // Tested ahead of DialogDeclareInterface, so that this one case reaches Play without the
  // declaration.
  if (Is(ctx, "nodeclare")) {
    ctx->Play(ctx, "Hallo");
    return 0;
  }
  DialogDeclareInterface(ctx);
  // A request wins over every scenario below, and its outcome goes into the request's status
  // instead of PresentedNumber.
  if (ctx->Request) {
    RunRequest(ctx);
    return 0;
  }
  char text[128];
  if (Is(ctx, "sql")) {
    DbCursor c = ctx->DbQuery(ctx, "SELECT * FROM [config] WHERE config.label = 'greeting'");
    const char* value = ctx->DbFetch(c) ? ctx->DbGetText(c, "value") : nullptr;
    int32_t changed = ctx->DbExec(ctx, "UPDATE [config] SET [value] = 'x' WHERE [label] = 'greeting'");
    // Formatted before DbClose because value was obtained from the open cursor. A fetched "Hallo"
    // and one changed row give "Hallo/1"; without a row the text is "NULL/1".
    snprintf(text, sizeof text, "%s/%d", value ? value : "NULL", changed);
    ctx->DbClose(c);
    Report(ctx, text);
  } else if (Is(ctx, "canary")) {
    reinterpret_cast<unsigned char*>(ctx)[20] ^= 1;  // a host byte beside AbortFlag
  } else if (Is(ctx, "leak")) {
    ctx->DbQuery(ctx, "SELECT * FROM [config]");
  } else if (Is(ctx, "double")) {
    DbCursor c = ctx->DbQuery(ctx, "SELECT * FROM [config]");
    ctx->DbClose(c);
    ctx->DbClose(c);
  } else if (Is(ctx, "trap")) {
    reinterpret_cast<int32_t (*)()>(ctx->host2200)();
  } else if (Is(ctx, "keys")) {
    // Menu: wait for a choice while "@10000" plays, then twice more.
    std::string seen;
    // Each round adds two characters, the second showing whether another key followed at once; '-'
    // stands for a returned 0. With the timed read and the abort mark the report has 8 characters:
    // a single '1' in the first round and no abort gives "1------.".
    for (int round = 0; round < 3; ++round) {
      ctx->Play(ctx, "@10000");
      int32_t key = ctx->GetKey(ctx, 0);
      int32_t after = ctx->GetKey(ctx, 0);
      seen += key ? static_cast<char>(key) : '-';
      seen += after ? static_cast<char>(after) : '-';
    }
    int32_t timed = ctx->GetKey(ctx, 3000);
    seen += timed ? static_cast<char>(timed) : '-';
    seen += DialogAbortRequested(ctx) ? "!" : ".";
    Report(ctx, seen.c_str());
  } else if (Is(ctx, "abort")) {
    int rounds = 0;
    // Counts finished GetKey calls: an abort already set reports 0, and no abort at all reports
    // 1000. The fifth round also goes through WaitPlayed.
    while (!DialogAbortRequested(ctx) && rounds < 1000) {
      ctx->GetKey(ctx, 100);
      ++rounds;
      if (rounds == 5) ctx->WaitPlayed(ctx);
    }
    snprintf(text, sizeof text, "%d", rounds);
    Report(ctx, text);
  } else if (Is(ctx, "prompts")) {
    PlayPrompt(ctx, "p_there", 0);
    PlayPrompt(ctx, "p_gone", 0);
  } else if (Is(ctx, "wait")) {
    // Waits for the call to end without calling the host, as a fax reception does;
    // gives up after 20 s.
    int rounds = 0;
    while (!DialogAbortRequested(ctx) && rounds < 2000) {
      PlatformSleepMs(10);
      ++rounds;
    }
    // The flag is read again here, so an abort during the last sleep still counts.
    Report(ctx, DialogAbortRequested(ctx) ? "hung up" : "never");
  } else if (Is(ctx, "record")) {
    ctx->RecordStart(ctx, "/record/msg.pcm", 0);
    ctx->SilenceMs = 0;
    uint64_t start = PlatformTickMs();
    // The loop only sleeps and looks, so SilenceMs has to be changed from elsewhere while it runs,
    // hence the atomic load. Every end but an abort reports "silence", the 5000 ms bound included.
    while (!DialogAbortRequested(ctx) && __atomic_load_n(&ctx->SilenceMs, __ATOMIC_ACQUIRE) < 300 &&
           PlatformTickMs() - start < 5000) {
      PlatformSleepMs(5);
    }
    ctx->RecordStop(ctx);
    Report(ctx, DialogAbortRequested(ctx) ? "hung up" : "silence");
  } else if (Is(ctx, "dial")) {
    int32_t dialed = ctx->Dial(ctx, 0, "0301111", 0);
    int32_t connected = ctx->Connect(ctx, "0302222", 0, 30);
    // The fields are read after both calls, so EndCause is the value left once Connect has
    // returned. Causes print in hexadecimal: 16 appears as 10.
    snprintf(text, sizeof text, "%d %X %d %X %d", dialed, ctx->EndCause, connected, ctx->ConnectCause,
             ctx->ConnectState);
    // Only the first four characters are compared, so "mail-to-left" lands here too and differs
    // just before MailFree.
    Report(ctx, text);
  } else if (strncmp(ctx->CalledNumber, "mail", 4) == 0) {
    MailMessage* mail = ctx->MailCreate(nullptr, nullptr, "Neue Nachricht");
    // The returned index is the parent under which the text and the attachment are added.
    int32_t mixed = ctx->MailAddPart(mail, 0, "multipart/mixed", nullptr, MailPartText);
    ctx->MailAddPart(mail, mixed, "text/plain", "Hallo", MailPartText);
    ctx->MailAddPart(mail, mixed, nullptr, ctx->RedirectingNumber, MailPartAttachFile);
    mail->To = "a@example.org";
    ctx->MailSend(mail, 0, 0);
    mail->To = "b@example.org";
    ctx->MailSend(mail, 0, 0);
    if (!Is(ctx, "mail-to-left")) mail->To = nullptr;
    ctx->MailFree(mail);
  } else if (Is(ctx, "directory")) {
    // Zeroed so that sids[0] prints as an empty string if the search writes nothing.
    char sids[2][84] = {};
    char mail[32];
    int32_t found = ctx->AdGetAttribute(ctx, "anna", "mail", mail, sizeof mail);
    int32_t n = ctx->AdSearch(ctx, sids, 2, "telephoneNumber", "200");
    snprintf(text, sizeof text, "%d %s %d %s %d", found, mail, n, sids[0], ctx->AdProfileState(ctx));
    Report(ctx, text);
  } else if (Is(ctx, "memory")) {
    char* copy = ctx->StrDup("bleibt");
    auto* block = static_cast<unsigned char*>(ctx->Alloc(64));
    // Looks at the last of the 64 bytes only; when it is zero, the report is the duplicated string
    // itself.
    Report(ctx, block[63] == 0 ? copy : "dirty");
  }
  return 0;
}
