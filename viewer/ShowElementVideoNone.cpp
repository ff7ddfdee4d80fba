// The build has no video control yet: the show-element control runs in
// picture mode only.
#include "viewer/ShowElementVideo.h"

namespace Lumivex::Control
{
	IShowElementVideo* CreateShowElementVideo(CShowElement*, wxWindow*, CThemeParam*)
	{
		return nullptr;
	}
}
