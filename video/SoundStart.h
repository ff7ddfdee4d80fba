#pragma once
// Sound starts when a playback first needs it, not when a program starts:
// SDL, the sound server's client library and the codecs it brings stay
// out of a start that plays nothing.
#include <string>

namespace Lumivex::Video
{
// How a program starts SDL's audio part and finds a driver that opens a
// device (its own order of drivers); false with the reason when none does.
using SoundStarter = bool (*)(std::string& reason);

// The program's way of starting sound; without one, SDL's own choice of
// driver is taken. Set before any playback.
void SetSoundStarter(SoundStarter starter);

// Starts sound the first time it is asked, from any thread; true when a
// device can play. Later calls give the first answer (and its reason)
// without trying again.
bool StartSound(std::string* reason = nullptr);
}
