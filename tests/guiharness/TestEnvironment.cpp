/*
 * Starts wxWidgets once for a whole gtest program and ends it after the last test. AskWx and
 * AskStep only record wishes in the one WxEnvironment, which gtest owns; SetUp acts on them, so
 * they have to be called before the tests run, and HasDisplay is false until then.
 */
#include "tests/guiharness/TestEnvironment.h"

#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/image.h>
#include <wx/init.h>
#include <wx/log.h>
#include <wx/xrc/xmlres.h>

namespace Lumivex::Test
{
namespace
{
struct Step
{
    std::string name;
    std::function<void()> up;
    std::function<void()> down;
};

// Static, because wx keeps using the arguments after wxEntryStart has returned.
int argcStore = 1;
char programName[] = "lumivex-test";
char* argvStore[] = {programName, nullptr};

class WxEnvironment : public ::testing::Environment
{
public:
    Display display = Display::None;
    Log log = Log::Toolkit;
    std::vector<Step> steps;

    void SetUp() override
    {
        gui = display == Display::Required || (display == Display::IfPresent && std::getenv("DISPLAY") != nullptr);
        if (gui)
        {
            wxApp::SetInstance(new wxApp);
            ASSERT_TRUE(wxEntryStart(argcStore, argvStore)) << "wx could not start (is DISPLAY set?)";
            ASSERT_TRUE(wxTheApp->CallOnInit());
            wxXmlResource::Get()->InitAllHandlers();
        }
        else
            ASSERT_TRUE(wxInitialize()) << "wxWidgets could not be initialised";
        // A failed ASSERT above returns before this, and TearDown then leaves wx alone.
        started = true;
        if (log == Log::Stderr)
            delete wxLog::SetActiveTarget(new wxLogStderr());
        else if (log == Log::Off)
            wxLog::EnableLogging(false);
        wxInitAllImageHandlers();
        for (const Step& step : steps)
            if (step.up)
                step.up();
    }

    void TearDown() override
    {
        if (!started)
            return;
        // Last step first, while wx is still up, so a step can rely on the earlier ones until its
        // down has run.
        for (auto step = steps.rbegin(); step != steps.rend(); ++step)
            if (step->down)
                step->down();
        if (gui)
        {
            // wxEntry, which would call OnExit, is not used here.
            if (wxTheApp)
                wxTheApp->OnExit();
            wxEntryCleanup();
        }
        else
            wxUninitialize();
    }

    bool gui = false;
    bool started = false;
};

WxEnvironment& Environment()
{
    // Owned by gtest once registered.
    static WxEnvironment* environment =
        static_cast<WxEnvironment*>(::testing::AddGlobalTestEnvironment(new WxEnvironment));
    return *environment;
}
}

bool AskWx(Display display, Log log)
{
    WxEnvironment& environment = Environment();
    // The larger enumerator wins whatever the order of the calls, so the order within Display and
    // Log carries meaning.
    if (display > environment.display)
        environment.display = display;
    if (log > environment.log)
        environment.log = log;
    return true;
}

bool AskStep(const char* name, std::function<void()> up, std::function<void()> down)
{
    WxEnvironment& environment = Environment();
    // A name already known keeps its first pair of functions, and the step runs once.
    for (const Step& step : environment.steps)
        if (step.name == name)
            return true;
    environment.steps.push_back(Step{name, std::move(up), std::move(down)});
    return true;
}

bool HasDisplay()
{
    return Environment().gui;
}
}
