#pragma once
// The Janome SEW thread chart: the list index is the colour code that SEW files store.

#include <cstddef>
#include <string>

#include "tormelay/emb_thread.h"

namespace tormelay {

// Threads of the set; SEW colour codes beyond it wrap around.
inline constexpr std::size_t kSewChartSize = 79;

class EmbThreadSew : public EmbThread {
public:
    EmbThreadSew(const toolkit::Rgb& color, std::string description, std::string catalog_number);

    // kSewChartSize threads, new on every call; entry 0 is a real thread ("Unknown", black).
    static ThreadList get_thread_set();
};

}  // namespace tormelay
