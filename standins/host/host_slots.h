// Slot functions kept in files of their own (recording, mail, fax) and the helpers the
// telephony slots share; HostFillSlots puts them into the record.
#pragma once
#include <stdint.h>

#include <string>

#include "dialog/framework/dialog_context.h"
#include "standins/host/host_script.h"

struct HostDialog;

// 1 when Play takes the item: a pause ("@400"), a recording that exists in the record
// folder (with or without ".pcm"), or a text to speak; 0 for a ".pcm" name that is not
// there and for items the script refuses.
bool HostPlayAccepts(const std::string& recordDir, const HostScript& script, const char* item);
// GetKey's answer from the script: a key, or 0 for a time-out; with time-out 0 a key
// pressed while queued output still plays, 0 once it has ended. A script that has run
// out means the caller hung up: AbortFlag is set and 0 returned.
int32_t HostNextKey(HostDialog* dialog, int32_t timeoutMs);

int32_t HostSlotRecordStart(DialogContext* ctx, const char* path, int32_t zero);
int32_t HostSlotRecordStop(DialogContext* ctx);

MailMessage* HostSlotMailCreate(const char* from, const char* to, const char* subject);
int32_t HostSlotMailSend(MailMessage* message, int32_t zero, int32_t zero2);
int32_t HostSlotMailAddPart(MailMessage* message, int32_t parent, const char* contentType, const char* content,
                            MailPartKind kind);
int32_t HostSlotMailFree(MailMessage* message);

int32_t HostSlotFaxRxToFiles(int32_t faxHandle, const char* basePath, int32_t wanted, int32_t* pageCount);
int32_t HostSlotFaxDataToFiles(const void* data, int32_t byteCount, const char* basePath, int32_t wanted,
                               int32_t* pageCount);
int32_t HostSlotFaxReportPdf(const FaxReport* report, const void* data, int32_t byteCount, const char* basePath);
int32_t HostSlotFaxRxPrint(int32_t faxHandle, const char* printer, const char* title);
int32_t HostSlotSendFax(DialogContext* ctx, const char* number, int32_t zero, JobRequest* request);
