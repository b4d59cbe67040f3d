// Test support: the temporary folder of the whole test process. The common library
// takes its temporary folder once per process, so tests that make temporary files
// point it at one folder that lives as long as the process.
#pragma once
#include <string>
#include <vector>

// Creates the folder on first use, makes the library take it, and removes it with its
// files when the process ends.
const std::string& ProcessTempFolder();
// Names of the files that the library made in the process's temporary folder (in the
// user's private folder there).
std::vector<std::string> ProcessTempFiles();
