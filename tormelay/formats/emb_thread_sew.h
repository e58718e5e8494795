#pragma once
// The Janome SEW thread chart: the list index is the colour code that SEW files store.

#include <string>

#include "tormelay/emb_thread.h"

namespace tormelay {

class EmbThreadSew : public EmbThread {
public:
    EmbThreadSew(const toolkit::Rgb& color, std::string description, std::string catalog_number);

    // 79 threads, new on every call; entry 0 is a real thread ("Unknown", black).
    static ThreadList get_thread_set();
};

}  // namespace tormelay
