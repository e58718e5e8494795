#pragma once
// The Brother PEC thread chart: the list index is the colour code that PEC blocks store.

#include <cstddef>
#include <string>

#include "tormelay/emb_thread.h"

namespace tormelay {

// Entries of the thread set; PEC colour codes beyond it wrap around.
inline constexpr std::size_t kPecChartSize = 65;

class EmbThreadPec : public EmbThread {
public:
    EmbThreadPec(const toolkit::Rgb& color, std::string description, std::string catalog_number);

    // kPecChartSize entries, new on every call so callers may change their copy. Entry 0 is empty (a null
    // pointer: no thread); entries 1 to 64 are the chart's threads.
    static ThreadList get_thread_set();
};

}  // namespace tormelay
