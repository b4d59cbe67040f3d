// Mail slots for the framework's tests: MailMessage records backed by the stand-in
// host's mail writer, each send written as <folder>/<n>.eml.
#pragma once
#include <string>
#include <vector>

#include "dialog/framework/dialog_context.h"

struct TestMailbox {
  std::string folder;              // where the .eml files go
  std::vector<std::string> files;  // one per send, in order
  int creates = 0;                 // MailCreate calls
  bool refuseCreate = false;       // MailCreate answers NULL
};

// Puts the four mail slots into ctx, writing into box (which stays current until the
// next call).
void TestMailInstall(DialogContext* ctx, TestMailbox* box);
