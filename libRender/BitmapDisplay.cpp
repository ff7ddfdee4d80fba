/*
 * Gives the display interface's virtual destructor its one out-of-line definition.
 */
#include "libRender/BitmapDisplay.h"

IBitmapDisplay::~IBitmapDisplay() = default;
