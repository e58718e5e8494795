/*
 * Keeps one process-wide flag for threads that are never joined and lets it decide how the process
 * ends.
 */
#include "lib/utils/process_end.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <iostream>

namespace korvanell {

namespace {

std::atomic<bool> detached_thread_started{false};

}  // namespace

void note_detached_thread() { detached_thread_started.store(true, std::memory_order_release); }

bool detached_threads_started() { return detached_thread_started.load(std::memory_order_acquire); }

int finish_process(int status) {
    std::cout.flush();
    std::cerr.flush();
    // _Exit need not flush stdio buffers, so they are written out before it.
    std::fflush(nullptr);
    if (detached_threads_started()) std::_Exit(status);
    return status;
}

}  // namespace korvanell
