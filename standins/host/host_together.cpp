// Dialogs side by side: every dialog is prepared first, then all threads wait at one
// gate that opens for all of them at once, so that they start in the same second.
#include "standins/host/host_together.h"

#include <condition_variable>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "standins/host/host_internal.h"

// Preparation runs on the calling thread, one call after another, before any thread exists. An
// empty entry in dialogs gets no thread and no finish step, but its place stays, so dialogs[i],
// calls[i] and results[i] keep belonging together.
int HostRunDialogsTogether(Host* host, const std::vector<HostCall>& calls, std::vector<HostDialogResult>* results) {
  results->assign(calls.size(), HostDialogResult{});
  std::vector<std::unique_ptr<HostDialog>> dialogs(calls.size());
  int allLoaded = 1;
  for (size_t i = 0; i < calls.size(); ++i) {
    if (!HostPrepareDialog(host, calls[i], &dialogs[i], &(*results)[i])) allLoaded = 0;
  }

  std::mutex gateMutex;
  std::condition_variable gate;
  bool open = false;
  std::vector<std::thread> threads;
  for (const auto& owned : dialogs) {
    if (!owned) continue;
    HostDialog* dialog = owned.get();
    bool isCall = dialog->request == nullptr && !dialog->callBack;
    threads.emplace_back([&gateMutex, &gate, &open, dialog, isCall] {
      {
        // The inner scope drops the lock before the dialog runs; held longer, it would let only
        // one dialog run at a time.
        std::unique_lock<std::mutex> lock(gateMutex);
        // The predicate lets a thread that arrives after notify_all pass at once and sends a
        // spurious wake-up back to waiting.
        gate.wait(lock, [&open] { return open; });
      }
      HostRunDialogOnThread(dialog, isCall);
    });
  }
  {
    std::lock_guard<std::mutex> lock(gateMutex);
    open = true;
  }
  gate.notify_all();
  // The threads hold references to the gate's local variables, so all must end before this
  // function returns.
  for (std::thread& thread : threads) thread.join();

  for (size_t i = 0; i < dialogs.size(); ++i) {
    if (dialogs[i]) HostFinishPreparedDialog(dialogs[i].get(), &(*results)[i]);
  }
  return allLoaded;
}

int HostWriteDialogTranscripts(Host* host, const std::vector<HostDialogResult>& results) {
  std::vector<std::string> lines = HostTranscript(host);
  int ok = 1;
  for (const HostDialogResult& result : results) {
    if (result.dialogId <= 0) continue;
    // The closing bracket belongs to the mark, so dialog 1 does not collect the lines of dialog
    // 12.
    std::string mark = "[" + std::to_string(result.dialogId) + "] ";
    std::ofstream out(HostGetConfig(host).outputDir + "/transcript-" + std::to_string(result.dialogId) + ".txt",
                      std::ios::binary);
    for (const std::string& line : lines) {
      if (line.compare(0, mark.size(), mark) == 0) out << line.substr(mark.size()) << "\n";
    }
    out.close();
    // Checked after close, which flushes: a failed open and a failed last write both show here.
    if (!out) ok = 0;
  }
  return ok;
}
