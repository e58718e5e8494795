// The test programs' precompiled header for those that see the window toolkit (its definitions
// change what the system headers declare, so they cannot read test.h's).
#include "cmake/pch/test.h"
#include "cmake/pch/wx.h"
