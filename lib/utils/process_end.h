#pragma once

// How the process ends once threads exist that are never joined. A preview worker may still
// be inside a render when its dialog has closed and the command has finished; the static
// objects it reads (settings, caches, the debug facility, the toolkit) must then outlive it,
// so such a process ends without running their destructors. The collected messages are
// written before, as on every other end.

#include "lib/utils/system_exit.h"

namespace korvanell {

// Records that a thread was started that is never joined. Any thread may call it.
void note_detached_thread();

// Whether note_detached_thread was ever called in this process.
bool detached_threads_started();

// The end of main: flushes standard output and standard error and returns `status`, or, when
// a detached thread was started, ends the process right here with that status without
// running static destructors.
int finish_process(int status);

// Ends a command whose dialog was cancelled: status 0 and nothing on standard output. Call it
// on the command's own thread after the dialog's event loop has ended, never from a window's
// handler; only the top level turns it into the end of the process.
[[noreturn]] inline void exit_cancelled_dialog() { throw SystemExit(0); }

}  // namespace korvanell
