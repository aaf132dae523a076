/*
 * Collects output in a fixed buffer and passes it to descriptor 1 with plain write calls. Close,
 * overflow, sync and the destructor all go through Drain, which keeps the first errno in FError
 * and from then on only empties the buffer.
 */
#include "platform/CheckedOutput.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>

namespace plat {

TCheckedOutput::TCheckedOutput() {
  setp(FBuffer, FBuffer + sizeof FBuffer);
  if (::fcntl(STDOUT_FILENO, F_GETFD) < 0 && errno == EBADF) {
    // With the error set from the start, Drain writes nothing to /dev/null and Close reports
    // EBADF.
    FError = EBADF;
    // (When standard input was closed too, /dev/null holds it as well.)
    const int Null = ::open("/dev/null", O_WRONLY);
    if (Null >= 0 && Null != STDOUT_FILENO) {
      ::dup2(Null, STDOUT_FILENO);
      if (Null > STDOUT_FILENO) ::close(Null);
    }
  }
}

int TCheckedOutput::Close() {
  Drain();
  if (!FClosed) {
    FClosed = true;
    if (::close(STDOUT_FILENO) != 0 && FError == 0 && errno != EINTR) FError = errno;
  }
  return FError;
}

TCheckedOutput::int_type TCheckedOutput::overflow(int_type Ch) {
  Drain();
  if (!traits_type::eq_int_type(Ch, traits_type::eof())) {
    *pptr() = traits_type::to_char_type(Ch);
    pbump(1);
  }
  return traits_type::not_eof(Ch);
}

void TCheckedOutput::Drain() {
  const char* P = pbase();
  std::size_t Left = static_cast<std::size_t>(pptr() - pbase());
  while (Left > 0 && FError == 0 && !FClosed) {
    const ssize_t N = ::write(STDOUT_FILENO, P, Left);
    if (N < 0 && errno == EINTR) continue;
    if (N <= 0) {
      FError = N < 0 ? errno : EIO;
      break;
    }
    // write may take fewer bytes than asked; the loop sends the rest.
    P += N;
    Left -= static_cast<std::size_t>(N);
  }
  setp(FBuffer, FBuffer + sizeof FBuffer);
}

}  // namespace plat
