/*
 * Sets SIGPIPE and SIGXFSZ to be ignored process-wide, so the failing write itself returns the
 * error.
 */
#include "platform/base/process_policy.hpp"

#include <signal.h>

#include <initializer_list>

namespace quill {

void install_process_policy() {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  for (const int sig : {SIGPIPE, SIGXFSZ}) ::sigaction(sig, &ignore, nullptr);
}

}  // namespace quill
