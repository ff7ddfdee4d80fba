/*
 * Defines the interface's destructor out of line, in a single translation unit.
 */
#include "libWindow/BitmapDisplay.h"

IBitmapDisplay::~IBitmapDisplay() = default;
