#pragma once
// The Husqvarna Viking SHV thread chart: the list index is the colour code that SHV files store.

#include <string>

#include "tormelay/emb_thread.h"

namespace tormelay {

class EmbThreadShv : public EmbThread {
public:
    EmbThreadShv(const toolkit::Rgb& color, std::string description, std::string catalog_number);

    // 43 threads, new on every call.
    static ThreadList get_thread_set();
};

}  // namespace tormelay
