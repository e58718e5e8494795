/*
 * Hands the message to the host before throwing, so it never returns normally.
 */
#include "lib/utils/system_exit.h"

#include "host/extension.h"

namespace korvanell {

void refuse(const std::string& message) {
    host::errormsg(message);
    throw SystemExit(1);
}

}  // namespace korvanell
