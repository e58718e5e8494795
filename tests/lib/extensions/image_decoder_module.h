#pragma once
// The image decoder module built beside the test program, chosen once before any test decodes
// an image: including this header is enough.

#include "lib/extensions/utils/image_decoder.h"

namespace korvanell::test {

inline const bool image_decoder_module_chosen = [] {
    use_image_decoder_module(KORVANELL_IMAGE_DECODER_MODULE);
    return true;
}();

}  // namespace korvanell::test
