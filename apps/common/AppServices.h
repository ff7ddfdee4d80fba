#pragma once
// The start-up and stop steps that both programs' OnInit and stop run alike,
// each a function so that every program calls them in its own order around
// its own steps (LumivexPDF adds the print data and its work folders).
#include <wx/string.h>

class CLumivexConfigParam;

namespace Lumivex::App
{
// SQLite in serialized mode (prints "SQLite in serialized mode \n"), the
// process locale from the environment (prints "Locale name = " and its
// name) with numbers in "en_US.UTF-8" (a '.' decimal point), then SQLite
// initialised.
void InitDatabaseAndLocale();

// All wx image handlers, FreeImage and wx sockets.
void InitPictureServices();

// Finds the Resources folder, makes the per-user folder and starts libde265.
void InitFolders();

// The settings object, made, published and loaded from the settings file.
// firstRun tells whether no settings file existed before.
CLumivexConfigParam* CreateSettings(bool& firstRun);

// The resource database, the XRC handlers and the filter registry. On a
// first run OpenCL support follows the presence of an OpenCL GPU, found
// when the setting is first read; on later runs the OpenCL probe runs when
// support is on and OpenCL-OpenGL sharing off.
void InitResourcesAndFilters(CLumivexConfigParam* settings, bool firstRun);

// Makes a temporary OpenCL context on a GPU, else on the CPU, prints the
// device count with " GPU devices are detected." (or "OpenCL is not
// avaiable..."), sets the process-wide OpenCL-context flag and switches
// OpenCL support off when no context could be made.
void ProbeOpenCL(CLumivexConfigParam* settings);
// An OpenCL context on a GPU device, else a CPU one; false without either.
bool MakeOpenCLContext();

// Loads every XRC file of Resources/<language>/msw; false when one fails.
bool LoadDialogLayouts(int language);

// Stop steps after the event loop is left: libde265 and FreeImage released,
// FFmpeg networking deinitialised.
void ReleasePictureServices();
}
