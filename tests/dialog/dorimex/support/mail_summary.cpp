// Reads a mail file with python3's email module (an outside reader of the host's MIME
// output) and reports it as lines.
#include "tests/dialog/dorimex/support/mail_summary.h"

#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>

#include <map>
#include <sstream>

namespace {

// Starts python3 through the shell to read a mail file and hands the result back as lines, file
// names or a saved attachment. The script texts travel in environment variables, and the paths go
// in as single-quoted arguments, so a path must not contain a single quote. MailSummary keeps what
// it has read in a map for the life of the process, MailFileNames filters its "part:" lines, and
// MailSaveFile starts a script of its own on each call.
const char kScript[] = R"PY(
import sys, email
from email.header import decode_header
m = email.message_from_binary_file(open(sys.argv[1], 'rb'))
out = sys.stdout.buffer
def header(name):
    value = m.get(name)
    if value is None:
        return b''
    parts = []
    for text, charset in decode_header(str(value)):
        if isinstance(text, str):
            text = text.encode('latin-1')
        elif charset and charset.lower() not in ('iso-8859-1', 'latin-1', 'us-ascii'):
            text = text.decode(charset).encode('latin-1')
        parts.append(text)
    return b''.join(parts)
for name in ('From', 'To', 'Subject'):
    out.write(name.lower().encode() + b': ' + header(name) + b'\n')
for part in m.walk():
    disposition = (part.get('Content-Disposition') or '-').split(';')[0].strip()
    out.write(('part: %s %s %s\n' % (part.get_content_type(), disposition, part.get_filename() or '-')).encode('latin-1'))
    if part.get_content_maintype() == 'text' and not part.is_multipart():
        body = part.get_payload(decode=True) or b''
        out.write(b'text: ' + body.replace(b'\r', b'\\r').replace(b'\n', b'\\n') + b'\n')
)PY";

}  // namespace

std::vector<std::string> MailSummary(const std::string& emlPath) {
  // Mail files are written once; a path read before gives the same answer.
  static std::map<std::string, std::vector<std::string>> read;
  auto known = read.find(emlPath);
  if (known != read.end()) return known->second;
  std::vector<std::string> lines;
  std::string command = "python3 -S -E -c \"$ORVA_MAIL_SCRIPT\" '" + emlPath + "'";
  // The child inherits the variable, and the shell expands it inside double quotes, so the quotes
  // and line breaks of the script need no escaping. It has to be set before popen.
  setenv("ORVA_MAIL_SCRIPT", kScript, 1);
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) {
    ADD_FAILURE() << "cannot start python3 to read " << emlPath;
    return lines;
  }
  std::string text;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) text.append(buffer, n);
  // The exit status is known only once the child has ended. After a failure the partial text is
  // dropped and nothing is remembered, so a later call for the same path tries again.
  if (pclose(pipe) != 0) {
    ADD_FAILURE() << "python3 could not read " << emlPath;
    return {};
  }
  // The script writes line breaks of a text body as \r and \n, so a body stays one line here.
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) lines.push_back(line);
  read[emlPath] = lines;
  return lines;
}

std::vector<std::string> MailFileNames(const std::string& emlPath) {
  std::vector<std::string> names;
  for (const std::string& line : MailSummary(emlPath)) {
    if (line.rfind("part: ", 0) != 0) continue;
    // The file name is the last field: "part: application/pdf attachment fax.pdf" gives "fax.pdf",
    // and "-" marks a part without a name.
    size_t last = line.rfind(' ');
    std::string name = line.substr(last + 1);
    if (name != "-") names.push_back(name);
  }
  return names;
}

bool MailSaveFile(const std::string& emlPath, const std::string& fileName, const std::string& outPath) {
  static const char kSave[] = R"PY(
import sys, email
m = email.message_from_binary_file(open(sys.argv[1], 'rb'))
for part in m.walk():
    if part.get_filename() == sys.argv[2]:
        open(sys.argv[3], 'wb').write(part.get_payload(decode=True))
        sys.exit(0)
sys.exit(1)
)PY";
  setenv("ORVA_MAIL_SAVE_SCRIPT", kSave, 1);
  std::string command = "python3 -S -E -c \"$ORVA_MAIL_SAVE_SCRIPT\" '" + emlPath + "' '" + fileName + "' '" +
                        outPath + "'";
  // The script exits with 0 right after writing the first part of that name and with 1 when it
  // finds none.
  return system(command.c_str()) == 0;
}
