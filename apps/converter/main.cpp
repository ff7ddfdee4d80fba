// LumivexVideoConverter: converts the video named on its command line.
#include "apps/common/LumivexApp.h"
#include "converter/ConverterApp.h"

wxIMPLEMENT_APP_NO_MAIN(MyApp);

int main(int argc, char** argv)
{
    return Lumivex::App::RunProgram(argc, argv);
}
