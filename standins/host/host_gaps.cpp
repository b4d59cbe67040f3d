// What a scenario lacks, as findings of orvahost: a request the dialog refused, a call it
// did not take, the rows it looked up in vain, and a fax file where no fax can be.
#include <string.h>

#include "standins/host/host_internal.h"

namespace {

// Job statuses from 300 to 499 say the dialog refused its request (bad request, unknown
// user, wrong password, forbidden number); 5xx and 6xx are failures of the server, the
// line or the far end, which a script brings about on purpose.
constexpr int32_t kFirstRefusal = 300;
constexpr int32_t kLastRefusal = 499;

// Tables whose rows a dialog needs to work for someone: the requester's account and the
// contact a call is for. An empty lookup in them is named when the dialog gave up.
bool IsPartyTable(const std::string& table) { return table == "account" || table == "contact"; }

// The module's own table: the one named like the module file ("mervola" for
// ".../mervola.zrd"); empty when the path has no extension.
std::string OwnTable(const std::string& modulePath) {
  size_t slash = modulePath.find_last_of('/');
  std::string name = slash == std::string::npos ? modulePath : modulePath.substr(slash + 1);
  size_t dot = name.find_last_of('.');
  if (dot == std::string::npos) return "";
  name.resize(dot);
  for (char& c : name) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
  return name;
}

}  // namespace

void HostReportScenarioGaps(HostDialog* dialog, bool hasRequest) {
  std::vector<HostDbMiss> misses = HostDbTakeMisses(dialog->host->db, dialog->id);
  if (!dialog->host->config.scenarioGapsAreFindings) return;
  const HostDialogResult& result = dialog->result;
  bool refused = hasRequest && result.status >= kFirstRefusal && result.status <= kLastRefusal;
  bool notTaken = result.startRequestAnswer >= 0 && result.startRequestAnswer != StartRequestTake &&
                  result.startRequestAnswer != StartRequestCallBack;
  if (refused) {
    HostFinding(dialog, "the dialog refused its request with status " + std::to_string(result.status) +
                            " (the module's log in appdata/log/ says why)");
  }
  if (notTaken) {
    HostFinding(dialog, "StartRequest answered " + std::to_string(result.startRequestAnswer) +
                            ": the module did not take the call");
  }
  std::string own = OwnTable(dialog->modulePath);
  for (const HostDbMiss& miss : misses) {
    if (miss.table == own || ((refused || notTaken) && IsPartyTable(miss.table))) {
      HostFinding(dialog, "no row in " + miss.table + " where " + miss.condition +
                              ": the dialog looked it up and found none");
    }
  }
}

void HostReportFaxFileInVoiceCall(HostDialog* dialog, const HostCall& call) {
  if (!dialog->host->config.scenarioGapsAreFindings || call.isRequest || call.callType != CallTypeVoice) return;
  for (const std::string& file : call.script.faxFiles) {
    if (file.empty()) continue;
    HostFinding(dialog, "fax-file " + file + " is never on the line: the call is a voice call (give `type fax` in [call])");
    return;
  }
}
