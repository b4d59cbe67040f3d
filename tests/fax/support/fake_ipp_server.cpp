// The fake print server: HTTP requests with a length are read whole, and IPP answers
// made by the CUPS library are written back at once or a byte a second.
#include "tests/fax/support/fake_ipp_server.h"

#include <cups/cups.h>
#include <poll.h>
#include <stdio.h>
#include <string.h>
#include <strings.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <utility>

namespace {

// Accepts one client at a time on a background thread and answers its requests until it leaves,
// falls silent or sends too little. The body is read by its stated length, the operation and
// request number are taken from its first bytes, and the IPP response built for them is serialised
// into a string and sent at the chosen pace. Print jobs are also parsed for their paper. The pace
// and paper are set before the thread starts and so need no lock; the mutex covers the stop flag
// and the job's media, and the condition variable cuts a slow answer short.
ssize_t AppendIpp(void* out, ipp_uchar_t* data, size_t size) {
  static_cast<std::string*>(out)->append(reinterpret_cast<char*>(data), size);
  return static_cast<ssize_t>(size);
}

// Reads up to and including the blank line ending the header; false at the end.
bool ReadHeader(int fd, std::string* header) {
  header->clear();
  char c;
  // The cap ends a header that never reaches its blank line; without it the string would grow as
  // long as the client kept sending.
  while (header->size() < 65536) {
    // One byte at a time, so that nothing of the body is taken from the socket: ServeConnection
    // reads it from there by its length.
    if (recv(fd, &c, 1, 0) != 1) return false;
    header->push_back(c);
    if (header->size() >= 4 && header->compare(header->size() - 4, 4, "\r\n\r\n") == 0) return true;
  }
  return false;
}

// The value of a header field ("" when absent); names compared in any case.
std::string Field(const std::string& header, const char* name) {
  size_t at = 0;
  while ((at = header.find("\r\n", at)) != std::string::npos) {
    at += 2;
    // The colon is looked at only after the whole name matched, so the index stays inside the
    // header, and "Expect" does not match a field "Expectation:".
    if (strncasecmp(header.c_str() + at, name, strlen(name)) == 0 && header[at + strlen(name)] == ':') {
      size_t start = header.find_first_not_of(' ', at + strlen(name) + 1);
      return header.substr(start, header.find("\r\n", start) - start);
    }
  }
  return "";
}

// Reads the IPP request at the start of a body.
struct BodyReader {
  const std::string* body;
  size_t at = 0;
};
ssize_t ReadBody(void* state, ipp_uchar_t* data, size_t size) {
  BodyReader* r = static_cast<BodyReader*>(state);
  // At the end of the body n is 0, which tells the IPP reader that no data is left.
  size_t n = std::min(size, r->body->size() - r->at);
  memcpy(data, r->body->data() + r->at, n);
  r->at += n;
  return static_cast<ssize_t>(n);
}

// The "media" of the print job in body ("" when it has none or cannot be read).
std::string MediaOfJob(const std::string& body) {
  BodyReader reader{&body};
  ipp_t* request = ippNew();
  std::string media;
  // IPP_STATE_DATA is reached only when the attributes ended properly; the document that follows
  // them in the body stays unread.
  if (ippReadIO(&reader, ReadBody, 1, nullptr, request) == IPP_STATE_DATA) {
    ipp_attribute_t* attr = ippFindAttribute(request, "media", IPP_TAG_KEYWORD);
    if (attr && ippGetString(attr, 0, nullptr)) media = ippGetString(attr, 0, nullptr);
  }
  ippDelete(request);
  return media;
}

// The queue's paper as its defaults.
void AddPaper(ipp_t* response, const FakeIppPaper& paper) {
  if (!paper.name.empty())
    ippAddString(response, IPP_TAG_PRINTER, IPP_TAG_KEYWORD, "media-default", nullptr, paper.name.c_str());
  if (paper.width == 0 && paper.length == 0) return;
  ipp_t* size = ippNew();
  ippAddInteger(size, IPP_TAG_ZERO, IPP_TAG_INTEGER, "x-dimension", paper.width);
  ippAddInteger(size, IPP_TAG_ZERO, IPP_TAG_INTEGER, "y-dimension", paper.length);
  ipp_t* col = ippNew();
  ippAddCollection(col, IPP_TAG_ZERO, "media-size", size);
  const std::pair<const char*, int> margins[] = {{"media-left-margin", paper.left},
                                                 {"media-right-margin", paper.right},
                                                 {"media-top-margin", paper.top},
                                                 {"media-bottom-margin", paper.bottom}};
  // 0 is a real margin, so -1 marks one not given: margin 500 with top 0 states 0 at the top and
  // 500 on the other three sides.
  for (const auto& [margin, own] : margins)
    ippAddInteger(col, IPP_TAG_ZERO, IPP_TAG_INTEGER, margin, own >= 0 ? own : paper.margin);
  ippAddCollection(response, IPP_TAG_PRINTER, "media-col-default", col);
  // The attributes hold references of their own to the collections, so this gives up only the
  // local ones.
  ippDelete(size);
  ippDelete(col);
}

// The HTTP answer with an IPP response to the request of operation op and number id.
std::string Answer(int op, int id, const FakeIppPaper& paper) {
  ipp_t* response = ippNew();
  ippSetVersion(response, 2, 0);
  ippSetStatusCode(response, IPP_STATUS_OK);
  ippSetRequestId(response, id);
  ippAddString(response, IPP_TAG_OPERATION, IPP_TAG_CHARSET, "attributes-charset", nullptr, "utf-8");
  ippAddString(response, IPP_TAG_OPERATION, IPP_TAG_LANGUAGE, "attributes-natural-language", nullptr, "en");
  // Only Print-Job is told apart; any other operation gets the queue's attributes, whatever it
  // asked for.
  if (op == IPP_OP_PRINT_JOB) {
    ippAddInteger(response, IPP_TAG_JOB, IPP_TAG_INTEGER, "job-id", 7);
  } else {
    ippAddString(response, IPP_TAG_PRINTER, IPP_TAG_NAME, "printer-name", nullptr, "Fake");
    ippAddString(response, IPP_TAG_PRINTER, IPP_TAG_URI, "printer-uri-supported", nullptr,
                 "ipp://localhost/printers/Fake");
    AddPaper(response, paper);
  }
  std::string body;
  ippWriteIO(&body, AppendIpp, 1, nullptr, response);
  ippDelete(response);
  return "HTTP/1.1 200 OK\r\nContent-Type: application/ipp\r\nContent-Length: " + std::to_string(body.size()) +
         "\r\n\r\n" + body;
}

}  // namespace

bool FakeIppServer::Start(const std::string& socketPath, Pace pace, const FakeIppPaper& paper) {
  pace_ = pace;
  paper_ = paper;
  // Cleared here and not in Stop, so a test can still read both after the server has ended.
  jobMedia_.clear();
  jobsTaken_ = 0;
  listenFd_ = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr = {};
  addr.sun_family = AF_UNIX;
  snprintf(addr.sun_path, sizeof addr.sun_path, "%s", socketPath.c_str());
  // Stop leaves the socket's file in place, and bind fails on a path that exists.
  unlink(socketPath.c_str());
  if (listenFd_ < 0 || bind(listenFd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      listen(listenFd_, 8) != 0)
    return false;
  stopping_ = false;
  // A server that still runs must be stopped before another Start: assigning to a joinable
  // std::thread ends the program.
  thread_ = std::thread(&FakeIppServer::Serve, this);
  return true;
}

void FakeIppServer::Stop() {
  if (thread_.joinable()) {
    {
      // Set under the mutex, so that Trickle cannot miss the wake-up between testing the flag and
      // going to sleep. The lock is released before the join because the serving thread takes it
      // too.
      std::lock_guard<std::mutex> lock(mutex_);
      stopping_ = true;
    }
    wake_.notify_all();
    thread_.join();
  }
  // Closed only after the join, as Serve polls this descriptor until it returns.
  if (listenFd_ >= 0) close(listenFd_);
  listenFd_ = -1;
}

void FakeIppServer::Serve() {
  for (;;) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (stopping_) return;
    }
    pollfd p = {listenFd_, POLLIN, 0};
    // The condition variable does not wake poll, so the 100 ms limit is what brings an idle server
    // back to the stop flag.
    if (poll(&p, 1, 100) != 1) continue;
    int fd = accept(listenFd_, nullptr, nullptr);
    if (fd < 0) continue;
    // A client that says nothing for a while is let go, so that Stop is never held up.
    timeval idle = {2, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &idle, sizeof idle);
    ServeConnection(fd);
    close(fd);
  }
}

void FakeIppServer::ServeConnection(int fd) {
  std::string header;
  while (ReadHeader(fd, &header)) {
    // A client that sent this field may hold its body back until it gets the interim answer.
    if (strcasecmp(Field(header, "Expect").c_str(), "100-continue") == 0) {
      const char kContinue[] = "HTTP/1.1 100 Continue\r\n\r\n";
      if (send(fd, kContinue, sizeof kContinue - 1, MSG_NOSIGNAL) < 0) return;
    }
    size_t length = static_cast<size_t>(atol(Field(header, "Content-Length").c_str()));
    std::string body(length, '\0');
    for (size_t got = 0; got < length;) {
      ssize_t n = recv(fd, &body[got], length - got, 0);
      if (n <= 0) return;
      got += static_cast<size_t>(n);
    }
    // A request without Content-Length has length 0 and ends the connection here; the bytes up to
    // index 7 are read next.
    if (length < 8) return;
    // Both numbers come high byte first: 0x40, 0x01 gives 0x4001. The casts keep bytes from 0x80
    // up from turning negative where char is signed.
    int op = (static_cast<uint8_t>(body[2]) << 8) | static_cast<uint8_t>(body[3]);
    int id = (static_cast<uint8_t>(body[4]) << 24) | (static_cast<uint8_t>(body[5]) << 16) |
             (static_cast<uint8_t>(body[6]) << 8) | static_cast<uint8_t>(body[7]);
    if (op == IPP_OP_PRINT_JOB) {
      // Recorded before the answer goes out, so the job counts even when its slow answer is cut
      // off.
      std::lock_guard<std::mutex> lock(mutex_);
      jobMedia_ = MediaOfJob(body);
      ++jobsTaken_;
    }
    std::string answer = Answer(op, id, paper_);
    if ((op == IPP_OP_PRINT_JOB && pace_ == Pace::kSlowJobs) || pace_ == Pace::kSlowAlways) {
      if (!Trickle(fd, answer)) return;
    } else if (send(fd, answer.data(), answer.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(answer.size())) {
      return;
    }
  }
}

std::string FakeIppServer::jobMedia() {
  std::lock_guard<std::mutex> lock(mutex_);
  return jobMedia_;
}

bool FakeIppServer::Trickle(int fd, const std::string& bytes) {
  for (char c : bytes) {
    // MSG_NOSIGNAL makes a vanished client an error here instead of a SIGPIPE that would end the
    // test program.
    if (send(fd, &c, 1, MSG_NOSIGNAL) != 1) return false;
    std::unique_lock<std::mutex> lock(mutex_);
    // The wait is the pace itself: a 150-byte answer takes about 150 s unless Stop ends it early.
    if (wake_.wait_for(lock, std::chrono::seconds(1), [this] { return stopping_; })) return false;
  }
  return true;
}
