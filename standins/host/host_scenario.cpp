// Parsing scenario files into a dialog to run.
#include "standins/host/host_scenario.h"

#include <arpa/inet.h>
#include <limits.h>
#include <string.h>

#include <fstream>
#include <limits>
#include <sstream>

#include "common/strings.h"

namespace {

// Text fields of the job request by name.
struct TextField {
  const char* name;
  // Offset and size let SetRequestField write into any text field of the request without a branch
  // for each.
  size_t offset;
  size_t size;
};
// The member's name is also the key in the scenario file, so a renamed member of JobRequest
// changes what the files must say.
#define ORVA_TEXT(name) TextField{#name, offsetof(JobRequest, name), sizeof(JobRequest::name)}
const TextField kTextFields[] = {
    ORVA_TEXT(contentType), ORVA_TEXT(sourceId), ORVA_TEXT(targetId),   ORVA_TEXT(user),
    ORVA_TEXT(pass),        ORVA_TEXT(email),    ORVA_TEXT(client),     ORVA_TEXT(clientId),
    ORVA_TEXT(sourceName),  ORVA_TEXT(targetName), ORVA_TEXT(guid),     ORVA_TEXT(tsid),
    ORVA_TEXT(clip),        ORVA_TEXT(iwa_name), ORVA_TEXT(iwa_domain), ORVA_TEXT(iwa_sid),
};
#undef ORVA_TEXT

std::string Trim(const std::string& text) {
  size_t start = text.find_first_not_of(" \t\r");
  if (start == std::string::npos) return "";
  size_t end = text.find_last_not_of(" \t\r");
  std::string value = text.substr(start, end - start + 1);
  // One pair of quotes comes off after the blanks, so quoted text keeps the blanks inside it. A
  // lone quote is left alone, hence the size test.
  if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
  return value;
}

// The text of line after its first `count` words (split as HostSplitWords splits).
std::string AfterWords(const std::string& line, int count) {
  // i ends just behind the last skipped word: for "0 -1 INSERT INTO x" and two words it is 4, and
  // the rest is " INSERT INTO x" with its leading blank, which the caller trims.
  size_t i = 0;
  for (int word = 0; word < count; ++word) {
    i = line.find_first_not_of(" \t", i);
    if (i == std::string::npos) return "";
    // A quoted word runs to its closing quote, blanks included; without one it takes the rest of
    // the line.
    if (line[i] == '"') {
      size_t end = line.find('"', i + 1);
      i = end == std::string::npos ? line.size() : end + 1;
    } else {
      i = line.find_first_of(" \t", i);
      if (i == std::string::npos) return "";
    }
  }
  return line.substr(i);
}

bool ParseAddress(const std::string& text, IpAddress* address) {
  // Cleared first, so that an IPv4 address leaves no stray bytes behind the four it fills.
  // *address is written only when the text parsed.
  IpAddress parsed = {};
  if (inet_pton(AF_INET, text.c_str(), parsed.address) == 1) {
    parsed.family = IpFamilyV4;
  } else if (inet_pton(AF_INET6, text.c_str(), parsed.address) == 1) {
    parsed.family = IpFamilyV6;
  } else {
    return false;
  }
  *address = parsed;
  return true;
}

// Number fields of the job request by name, each with the range of its type.
struct NumberField {
  const char* name;
  long long min;
  long long max;
  // A plain function pointer; the lambdas of the table capture nothing, so they convert to it.
  void (*set)(JobRequest* request, long long value);
};
// Takes the range from the type the setter casts to, so a value that passed HostReadNumber is not
// cut by the cast. For uint32_t that is 0 to 4294967295, and -1 is refused.
#define ORVA_NUMBER(name, type)                                                              \
  NumberField {                                                                              \
    #name, std::numeric_limits<type>::min(), std::numeric_limits<type>::max(),               \
        [](JobRequest* r, long long v) { r->name = static_cast<type>(v); }                   \
  }
const NumberField kNumberFields[] = {
    ORVA_NUMBER(version, int32_t),    ORVA_NUMBER(status, int32_t),    ORVA_NUMBER(ip, uint32_t),
    ORVA_NUMBER(options, uint32_t),   ORVA_NUMBER(RepeatAfter, int32_t), ORVA_NUMBER(RepeatMax, int32_t),
    ORVA_NUMBER(RepeatCount, uint32_t), ORVA_NUMBER(authType, int32_t),
};
#undef ORVA_NUMBER

// The names a [request] takes, for the message about a name it does not know.
std::string RequestFieldNames() {
  // Built from the two tables, so a field added there shows up in the message by itself. The two
  // names at the end have branches of their own in SetRequestField and are written out.
  std::string names;
  for (const TextField& field : kTextFields) names += std::string(field.name) + ", ";
  for (const NumberField& field : kNumberFields) names += std::string(field.name) + ", ";
  return names + "document, address";
}

bool SetRequestField(HostRequestFields* request, const std::string& key, const std::string& value,
                     const std::string& baseDir, std::string* error) {
  JobRequest& r = request->fields;
  for (const TextField& field : kTextFields) {
    if (key != field.name) continue;
    // Equal is too long already, because the terminating zero needs a byte: a field of 8 takes 7.
    // The text is refused rather than shortened.
    if (value.size() >= field.size) {
      *error = key + " longer than " + std::to_string(field.size - 1) + " bytes";
      return false;
    }
    StrLCopy(reinterpret_cast<char*>(&r) + field.offset, value.c_str(), field.size);
    return true;
  }
  if (key == "document") {
    // Only the path is kept here; HostPrepareDialog reads the file, so a missing document shows up
    // when the dialog is prepared.
    request->documentFile = HostResolvePath(baseDir, value);
    return true;
  }
  if (key == "address") {
    if (ParseAddress(value, &r.address)) return true;
    *error = "not an IP address: " + value;
    return false;
  }
  for (const NumberField& field : kNumberFields) {
    if (key != field.name) continue;
    struct in_addr v4;
    if (key == "ip" && inet_pton(AF_INET, value.c_str(), &v4) == 1) {
      r.ip = v4.s_addr;  // first octet in the lowest byte
      return true;
    }
    long long number;
    if (!HostReadNumber(value, key, field.min, field.max, &number, error)) return false;
    field.set(&r, number);
    return true;
  }
  *error = "unknown request field " + key + " (a [request] takes " + RequestFieldNames() + ")";
  return false;
}

bool SetCallField(HostCall* call, const std::string& key, const std::string& value, std::string* error) {
  if (key == "line") call->lineName = value;
  else if (key == "called") call->calledNumber = value;
  else if (key == "caller") call->callerNumber = value;
  else if (key == "redirecting") call->redirectingNumber = value;
  else if (key == "presented") call->presentedNumber = value;
  else if (key == "type") {
    if (value != "voice" && value != "fax") {
      *error = "unknown value " + value + " for type (voice|fax)";
      return false;
    }
    call->callType = value == "voice" ? CallTypeVoice : CallTypeFax;
  } else {
    long long number;
    // Checked before the value is read, so that a misspelt key is reported as unknown and not as a
    // bad number.
    if (key != "incoming" && key != "flags" && key != "fax-handle" && key != "callback" && key != "end-cause") {
      *error = "unknown call field " + key +
               " (a [call] takes line, called, caller, redirecting, presented, type, incoming, flags, "
               "fax-handle, end-cause, callback)";
      return false;
    }
    // flags is unsigned and goes from 0 to 4294967295, callback is 0 or 1, and the others take the
    // whole signed 32-bit range. The casts below rely on these limits.
    long long min = key == "flags" || key == "callback" ? 0 : INT32_MIN;
    long long max = key == "flags" ? UINT32_MAX : key == "callback" ? 1 : INT32_MAX;
    if (!HostReadNumber(value, key, min, max, &number, error)) return false;
    // The last else stands for fax-handle, as the test above lets no other name through. A new
    // numeric field needs its name there and a branch here, or it would land in faxHandle.
    if (key == "incoming") call->incoming = static_cast<int32_t>(number);
    else if (key == "callback") call->callBack = number != 0;
    else if (key == "flags") call->flags = static_cast<uint32_t>(number);
    else if (key == "end-cause") call->endCause = static_cast<int32_t>(number);
    else call->faxHandle = static_cast<int32_t>(number);
  }
  return true;
}

bool SetTopField(HostScenario* scenario, const std::string& key, const std::string& value,
                 const std::string& baseDir, std::string* error) {
  // A bare name stays bare, so that HostPrepareDialog can look for it in moduleDir; one with a
  // slash is resolved against baseDir.
  if (key == "module") {
    scenario->call.module = value.find('/') == std::string::npos ? value : HostResolvePath(baseDir, value);
  } else if (key == "seed") {
    // Seeds and faults add up in the order of the file, while a repeated module or directory
    // replaces the one before.
    scenario->seeds.push_back(HostResolvePath(baseDir, value));
  } else if (key == "directory") {
    scenario->directoryFile = HostResolvePath(baseDir, value);
  } else if (key == "fault") {
    std::vector<std::string> words = HostSplitWords(value);
    if (words.size() < 3) {
      *error = "fault needs skip, times and a statement pattern";
      return false;
    }
    HostScenarioFault fault;
    if (!HostReadInt(words[0], "fault skip", 0, INT_MAX, &fault.skip, error) ||
        !HostReadInt(words[1], "fault times", -1, INT_MAX, &fault.times, error)) {
      return false;
    }
    // Cut from the original text and not joined from the words, so that the spacing inside the
    // pattern survives.
    fault.pattern = Trim(AfterWords(value, 2));
    scenario->faults.push_back(fault);
  } else {
    *error = "unknown setting " + key;
    return false;
  }
  return true;
}

// 1 for a script line "fax-file png ...": a scenario puts a fax on the line, and a fax
// is SFF, TIFF or PDF; the PNG is what the module makes of it.
bool IsPngFaxFile(const std::string& line, std::string* error) {
  // Split into words first, so extra blanks between "fax-file" and "png" make no difference. True
  // means refused, with *error filled.
  std::vector<std::string> words = HostSplitWords(line);
  if (words.size() < 2 || words[0] != "fax-file" || words[1] != "png") return false;
  *error = "fax-file takes sff, tif or pdf: the fax on the line is one of those, and a PNG is never a "
           "received fax (the module makes its PNG from the fax)";
  return true;
}

}  // namespace

// Reads line by line and stops at the first bad one with "line N: " and the reason. *scenario is
// filled as the lines go, so after a 0 it can hold the part before the error.
int HostScenarioParse(const std::string& text, const std::string& baseDir, HostScenario* scenario,
                      std::string* error) {
  std::istringstream in(text);
  std::string section;
  int number = 0;
  for (std::string raw; std::getline(in, raw);) {
    ++number;
    std::string line = Trim(raw);
    // A # starts a comment only at the beginning of a line; further on it belongs to the value.
    if (line.empty() || line[0] == '#') continue;
    std::string why;
    bool ok = true;
    if (line.front() == '[' && line.back() == ']') {
      section = line.substr(1, line.size() - 2);
      // The heading alone makes the dialog a request, even when no field follows it.
      if (section == "request") scenario->call.isRequest = true;
      ok = section == "call" || section == "request" || section == "script" || section == "started-script";
      if (!ok) why = "unknown section " + line;
    } else if (section == "script" || section == "started-script") {
      // The PNG test runs first, so its own message reaches the user and the line never gets to
      // the script.
      ok = !IsPngFaxFile(line, &why) &&
           HostScriptAddLine(section == "script" ? &scenario->call.script : &scenario->startedScript, line,
                             baseDir, &why) == 1;
    } else {
      // The key ends at the first blank. With no blank, npos makes substr take the whole line and
      // the value is empty.
      size_t space = line.find_first_of(" \t");
      std::string key = line.substr(0, space);
      std::string value = space == std::string::npos ? "" : Trim(line.substr(space));
      // Settings such as module belong above the first heading: once a section has begun, no line
      // leads back to them.
      if (section.empty()) ok = SetTopField(scenario, key, value, baseDir, &why);
      else if (section == "call") ok = SetCallField(&scenario->call, key, value, &why);
      else ok = SetRequestField(&scenario->call.request, key, value, baseDir, &why);
    }
    if (!ok) {
      *error = "line " + std::to_string(number) + ": " + why;
      return 0;
    }
  }
  // Checked after the last line, since the module may be named anywhere above the first section.
  if (scenario->call.module.empty()) {
    *error = "no module named";
    return 0;
  }
  return 1;
}

int HostScenarioLoad(const std::string& path, HostScenario* scenario, std::string* error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    *error = path + ": cannot open";
    return 0;
  }
  std::stringstream text;
  text << in.rdbuf();
  size_t slash = path.find_last_of('/');
  // Relative paths count from the scenario's own folder: "runs/a/fax.txt" gives "runs/a", and a
  // bare "fax.txt" gives ".".
  std::string baseDir = slash == std::string::npos ? "." : path.substr(0, slash);
  if (!HostScenarioParse(text.str(), baseDir, scenario, error)) {
    *error = path + ": " + *error;
    return 0;
  }
  return 1;
}
