#pragma once
// LumivexVideoConverter's application object: the shared start-up, then
// the hidden frame that runs the whole conversion. The exit status is 0
// only when an output file was written.
#include "apps/common/LumivexApp.h"
#include "converter/VideoConverterInterface.h"

class CLumivexConfigParam;
class CVideoConverterFrame;

class MyApp : public Lumivex::App::CLumivexApp, public IVideoConverterInterface
{
public:
    MyApp() = default;

    bool OnInit() override;
    int OnRun() override;
    int QuitApplication() override;

private:
    // The stop steps, run once however the program ends.
    void Stop();

    CLumivexConfigParam* settings = nullptr;
    CVideoConverterFrame* frame = nullptr;
    bool inInit = false;
    bool quitRequested = false;
    bool stopped = false;
    int exitCode = 1;
};
