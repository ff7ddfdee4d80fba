#pragma once

namespace Lumivex::FiltreEffet
{
// OpenCV fills its Lab and Luv conversion tables on first use without a
// lock: engines started together in several threads would each build them
// and all but the last set would be lost. Every effect that converts to or
// through Lab or Luv calls this first; it builds them once (about 0.2 s),
// so nothing else pays for them.
void PrepareColourTables();
}
