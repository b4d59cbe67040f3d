// The test servers' loopback socket: a TCP listener on 127.0.0.1 at a port the system
// picks, and a bounded wait for a socket to become readable.
#pragma once
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

// A listening socket on 127.0.0.1 with the given backlog; its port goes to *port.
inline int OpenLoopbackListener(int backlog, int* port) {
  int listener = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address = {};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
  listen(listener, backlog);
  socklen_t length = sizeof address;
  getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
  *port = ntohs(address.sin_port);
  return listener;
}

// True when fd has something to read (or a connection to take) within ms milliseconds.
inline bool ReadableWithin(int fd, int ms) {
  pollfd p = {fd, POLLIN, 0};
  return poll(&p, 1, ms) > 0;
}
