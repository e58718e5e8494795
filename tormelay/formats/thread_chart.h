#pragma once
// The thread charts that number their threads by place: PEC, SEW and SHV.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "tormelay/emb_thread.h"

namespace tormelay {

struct NumberedChartEntry {
    std::uint32_t rgb;
    const char* name;
};

// Appends a `Thread` for each entry; the catalogue number of each thread is its index in `out`.
template <class Thread, std::size_t N>
void append_numbered_chart(ThreadList& out, const std::array<NumberedChartEntry, N>& chart) {
    out.reserve(out.size() + N);
    for (const NumberedChartEntry& e : chart) {
        std::string number = std::to_string(out.size());
        out.push_back(std::make_shared<Thread>(toolkit::Rgb::from_rgb24(e.rgb), e.name, std::move(number)));
    }
}

}  // namespace tormelay
