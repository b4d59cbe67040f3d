// The one way outside values enter an SQL statement: texts as single-quoted literals
// with every inner quote doubled, numbers as decimal literals. Statements are built in
// std::string from fixed texts and these literals, and are never cut.
#pragma once
#include <stdint.h>

#include <string>

// 'value' with each ' doubled; NULL gives the empty literal ''. Every other byte,
// backslashes and bytes >= 0x80 included, is taken as it is.
std::string SqlText(const char* value);
// The number as a decimal literal ("-42").
std::string SqlNumber(int64_t number);
// The database's time now moved by seconds (negative: earlier), as an expression of the
// dialect: DATEADD('s', seconds, NOW()). Times that several hosts compare are taken and
// judged in the database's own clock, never a host's.
std::string SqlNowPlusSeconds(int64_t seconds);
