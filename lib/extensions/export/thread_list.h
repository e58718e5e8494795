#pragma once

// The command `thread_list`: the design's threads as plain text on standard output, in the
// form that the bundle stores as a member and the apply-thread-list tool reads back.

#include <string>
#include <string_view>

#include "lib/extensions/base.h"
#include "lib/stitch_plan/stitch_plan.h"

namespace korvanell {

// The thread-list text of a plan whose threads have been named: a design block (title, size
// in mm, stitches, colours), one numbered line per colour block, then each distinct thread
// line once in the order of first use. Every line ends with a line feed.
std::string get_threadlist(const StitchPlan& plan, std::string_view design_name);

class ThreadList : public KorvanellExtension {
public:
    static constexpr host::FileType FILE_TYPE{".txt", "text/plain", "Thread list"};

    // Writes the text to standard output and throws SystemExit{0}; with nothing to embroider it
    // returns after the no-elements messages, and the run writes nothing.
    void effect() override;
    bool writes_document() const override { return false; }
};

}  // namespace korvanell
