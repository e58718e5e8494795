#pragma once
// G-code for embroidery, drawing and laser machines.
//
// KorvanellGcodeWriter is the export's writer: a start block, moves with a z line, spindle and
// laser settings, and templates the user types into the export options (a typed "\n" breaks a
// template into lines). GcodeWriter is the plain form: statistics and thread comments, then bare
// moves; its thread comments let the reader give the colours back.

#include "tormelay/format.h"

namespace tormelay {

extern const WriterModule KorvanellGcodeWriter;
extern const WriterModule GcodeWriter;

}  // namespace tormelay
