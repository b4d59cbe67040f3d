// Test support: the names of the files in a folder, to check what a run left there.
#pragma once
#include <string>
#include <vector>

// The names in path, sorted, without those that begin with '.'; none when the folder
// cannot be read.
std::vector<std::string> FolderFiles(const std::string& path);
