// The host's mail: a message built part by part through the mail slots and written,
// at each send, as one MIME message file (.eml) with its multipart tree, quoted-
// printable texts and base64 files read at send time.
#pragma once
#include <stdint.h>

#include <string>

struct HostMail;

// Part kinds of HostMailAddPart (the slot's last argument).
enum {
  HostMailPartText = 0,    // content is the text; NULL with a multipart type: a container
  HostMailPartAttach = 5,  // content is the path of a file to attach
  HostMailPartInline = 13, // content is the path of a file shown inline, Content-ID = its name
};

// A new message. NULL texts are allowed: from then means defaultFrom, to is given at
// send time, subject is empty.
HostMail* HostMailCreate(const char* from, const char* to, const char* subject, const char* defaultFrom);
// Releases the message. NULL is ignored.
void HostMailFree(HostMail* mail);
// The subject as given to HostMailCreate (never NULL; stays valid until HostMailFree).
const char* HostMailSubject(const HostMail* mail);

// Adds one part under parent (0 = the message itself, else a container's handle). When
// the first part added is a multipart/mixed container under the message, the message
// itself is that container: parts added later under the message (parent 0) go inside it.
// Returns the new part's handle (1, 2, ...), or -1 with *error set when the parent is
// not a container, the kind is unknown or a file part names no file.
int32_t HostMailAddPart(HostMail* mail, int32_t parent, const char* contentType, const char* content,
                        int32_t kind, std::string* error);

// Builds the message as it stands, addressed to `to` (NULL: the address given at
// creation), and writes it to path. The recipient goes into To: with a local part that
// is no dot-atom quoted; one that no header can carry (see HostMailAddressForHeader)
// fails the send. Files are read now; a file that cannot be read fails the send too.
// 1 on success; 0 with *error set (no file is left behind).
int HostMailWrite(HostMail* mail, const char* to, const char* path, std::string* error);

// Base64 of bytes in lines of 76 characters, each ended by CRLF.
std::string HostMailBase64(const std::string& bytes);
// Quoted-printable of a text whose lines end in LF or CRLF; output lines end in CRLF.
std::string HostMailQuotedPrintable(const std::string& text);
