// Text forms of a client's network address, tests for non-public ranges, address
// comparison, URL decoding, path separators and hexadecimal text.
// Routines that take "out or NULL" write into the caller's buffer (cut at outSize,
// always terminated) or, for NULL, into a buffer of the calling thread that holds the
// text until that thread's next such call.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include "dialog/framework/dialog_context.h"

// Family 1: the IPv4 text; family 2: Ipv6ToText of address and scope; any other family
// (or a NULL address): the empty text. Returns the text.
const char* AddressToText(char* out, size_t outSize, const IpAddress* address);
// "%d.%d.%d.%d" of the four bytes from the lowest to the highest.
const char* Ipv4ToText(char* out, size_t outSize, uint32_t address);
// The bracketed IPv6 text ("[2001:db8::1]", "[fe80::1%3]", "[::ffff:10.0.0.1]");
// NULL when bytes is NULL.
const char* Ipv6ToText(char* out, size_t outSize, const uint8_t* bytes, uint32_t scope);

// 1 when the address lies in a private, loopback, link-local, documentation, multicast
// or reserved range; 0 otherwise and for other families or NULL.
int IsNonPublicAddress(const IpAddress* address);
int IsNonPublicIpv4(uint32_t address);
int IsNonPublicIpv6(const uint8_t* bytes);

// 1 when both are present and of the same family with the same address bytes (4 for
// IPv4; 16 and the same scope for IPv6); 0 otherwise.
int IpAddressEqual(const IpAddress* a, const IpAddress* b);

// Decodes a URL-encoded text in place: '+' is a space, '%' and two hexadecimal digits
// the byte they give; any other '%' stays. A decoded zero byte ends the text.
void UrlDecode(char* text);

// Turns every '/' into '\' in place; returns a pointer to the terminating zero.
char* PathToBackslashes(char* text);

// Writes two lower-case hexadecimal digits per byte and a terminator; out holds
// 2 * length + 1 bytes. Returns 2 * length.
size_t HexEncode(char* out, const void* bytes, size_t length);

// Reads pairs of hexadecimal digits into bytes (high digit first), skipping spaces and
// tabs; an odd last digit gives a byte with a low half of 0. Stops at the first other
// character or when outSize bytes are written. Returns the number of bytes written.
size_t HexDecode(void* out, size_t outSize, const char* text);
