// LumivexVideoConverter: converts the video named on its command line.
#include <malloc.h>

#include "apps/common/LumivexApp.h"
#include "apps/converter/ConverterApp.h"

wxIMPLEMENT_APP_NO_MAIN(MyApp);

int main(int argc, char** argv)
{
    // Frames are large and come and go with the dialogs, the preview and
    // the conversion's threads: by default the allocator raises its mmap
    // threshold to the largest block freed and gives each thread a pool of
    // its own, and keeps what was freed there, which held hundreds of
    // megabytes beside the conversion's own (a 4K clip peaked at 2.2 GB
    // against the ffmpeg command's 1.5 GB). Large blocks go back to the
    // system when freed, and the threads share two pools.
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
    mallopt(M_ARENA_MAX, 2);
    return Lumivex::App::RunProgram(argc, argv);
}
