#pragma once
// The Husqvarna HUS thread chart: the list index is the colour code that HUS files store.

#include <string>
#include <string_view>

#include "tormelay/emb_thread.h"

namespace tormelay {

class EmbThreadHus : public EmbThread {
public:
    EmbThreadHus(std::string_view color, std::string description, std::string catalog_number);

    // 29 threads, new on every call.
    static ThreadList get_thread_set();
};

}  // namespace tormelay
