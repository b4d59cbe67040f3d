// A mail file read back by python3's email module: its addresses, its decoded subject
// and its parts in tree order, as lines a test can compare.
#pragma once
#include <string>
#include <vector>

// "from: ...", "to: ...", "subject: ..." (decoded, Latin-1 bytes), then per part in
// tree order "part: <type> <disposition or -> <file name or ->", and for a text part
// that is no container "text: <body>" with CR and LF written as \r and \n.
// Empty, and the current test failed, when python3 cannot read the file (the test asks
// for python3 first through ORVA_NEED_TOOL).
std::vector<std::string> MailSummary(const std::string& emlPath);
// The attachment and inline file names of the mail, in order.
std::vector<std::string> MailFileNames(const std::string& emlPath);
// Writes the decoded bytes of the mail's part with that file name to outPath; true
// when such a part was found and written.
bool MailSaveFile(const std::string& emlPath, const std::string& fileName, const std::string& outPath);
