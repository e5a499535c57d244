// The int of sock.h and the system's SOCKET, for the Windows side of the
// socket layer only.
#pragma once

#include <winsock2.h>

// WSAStartup (once), then an IPv4 socket that child processes do not
// inherit. The socket, or -1.
int sock_open(int type, int protocol);
// Takes a SOCKET into this layer's int: -1 for INVALID_SOCKET; a handle that
// does not fit (0 or above INT_MAX) is closed and -1 returned. The new
// socket is made non-inheritable.
int adopt_socket(SOCKET s);
// The SOCKET of an int handed out by this layer (INVALID_SOCKET for < 0).
SOCKET win_socket(int sock);

// Listening sockets that sock_shutdown has shut down. On Windows a shutdown
// wakes only an accept already waiting (its call is cancelled); the next
// one would wait for a connection. sock_accept waits in slices and fails
// once its socket is marked, as an accept on a shut-down listener fails on
// Linux. A socket is forgotten when this layer closes it (its handle value
// may come back for another).
void mark_listener_shut(SOCKET s);
bool listener_is_shut(SOCKET s);
void forget_socket(SOCKET s);
