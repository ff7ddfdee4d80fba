/*
 * Runs the program, then lets a non-zero start-up code override the run's own result.
 */
#include "apps/pdf/MyApp.h"

int main(int argc, char** argv)
{
    const int code = Lumivex::App::RunProgram(argc, argv);
    return MyApp::GetStartupExitCode() != 0 ? MyApp::GetStartupExitCode() : code;
}
