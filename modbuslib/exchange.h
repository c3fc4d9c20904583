#pragma once

namespace ferrolink {

// One request and its reply on a connection: writes `length` bytes, then reads
// until `reply` is full, 50 ms pass between two bytes, or 10 ms per requested
// byte plus `timeoutMs` have passed. On success *replyLength holds the bytes
// received. An entry without a port succeeds at once and touches nothing.
// Results: 0, -1 unknown id, -6 read failed, -10 time-outs not set, -11 no reply.
int writeRead(int id, const unsigned char *request, int length, unsigned char *reply,
              int *replyLength, int timeoutMs);

} // namespace ferrolink
