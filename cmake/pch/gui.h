// The window layer's precompiled header: the library's, and the window toolkit's headers.
#include "cmake/pch/lib.h"
#include "cmake/pch/wx.h"
