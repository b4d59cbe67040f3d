// What a TIFF file shows of its pages whatever the deflater that coded them: per page its
// size, sample layout, codec, photometric interpretation, fill order, description and
// decoded strips.
#pragma once
#include <stdint.h>

#include <string>
#include <vector>

// The pages' content in file order (empty, with a test failure, when the file cannot be
// opened).
std::vector<uint8_t> TiffPagesContent(const std::string& path);
// Every page's tags as the library prints them, without the strips' offsets and sizes
// and the directories' offsets (which move with the strips' sizes).
std::string TiffTagsWithoutStrips(const std::string& path);
