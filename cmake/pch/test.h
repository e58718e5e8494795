// Headers that every test program reads, compiled once for all of them (tests/CMakeLists.txt).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "cmake/pch/lib.h"
