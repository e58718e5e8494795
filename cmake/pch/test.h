// Headers that every test program reads, compiled once per test program.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "cmake/pch/lib.h"
