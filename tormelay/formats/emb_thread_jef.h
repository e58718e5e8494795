#pragma once
// The Janome JEF thread chart: the list index is the colour code that JEF files store.

#include <cstddef>
#include <cstdint>
#include <string>

#include "tormelay/emb_thread.h"

namespace tormelay {

// Entries of the thread set; JEF colour codes beyond it wrap around.
inline constexpr std::size_t kJefChartSize = 79;

class EmbThreadJef : public EmbThread {
public:
    EmbThreadJef(std::int64_t color, std::string description, std::string catalog_number);

    // kJefChartSize entries, new on every call (the writer sets entries aside in its copy). Entry 0 is
    // empty (a null pointer: it stands for a stop in a JEF palette); entries 1 to 78 are the
    // chart's threads.
    static ThreadList get_thread_set();
};

}  // namespace tormelay
